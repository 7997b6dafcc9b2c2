// The settings file held in a map, so that a test sees every key the start-up
// and the interface commands read and write.
#pragma once

#include "startup_rules.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vestora::testing {

class MapSettings : public SettingsStore {
public:
    std::optional<std::string> ReadText(const std::string& key) override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void WriteText(const std::string& key, const std::string& value) override {
        values[key] = value;
        writes.push_back(key + "=" + value);
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> writes;  // "key=value", in the order written
};

}  // namespace vestora::testing
