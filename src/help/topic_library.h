// The help topics built into the program: one Markdown file per topic under
// ":/help", named by its number and subject ("0601-broker-information.md").
// The first line of a topic is its title ("# Broker Information"); links to
// other topics are written "[words](topic:601)".
#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace vestora::help {

struct HelpTopic {
    int Number = 0;
    QString Title;
    QString Markdown;   // the whole file
    QString PlainText;  // for the search
};

// Topics shown in the help window; every other one is a pop-up for F1. A full
// topic can be shown as a pop-up too (two dialogs use theirs for F1).
bool IsFullTopic(int number);

// The topic number a link names ("topic:601"), or 0 when it names none.
int LinkedTopic(const QString& link);

class TopicLibrary {
public:
    // Reads every topic of the folder (the resource folder in the program).
    explicit TopicLibrary(const QString& folder = QStringLiteral(":/help"));

    const HelpTopic* Find(int number) const;
    QList<int> Numbers() const { return topics_.keys(); }
    // The full topics in number order: the contents list.
    QList<int> Contents() const;
    // The topics whose text holds every word of the query, ignoring case;
    // those with a word in the title first.
    QList<int> Search(const QString& query) const;

private:
    QMap<int, HelpTopic> topics_;
};

}  // namespace vestora::help
