/*
 * Reads numbered Markdown files into a map once, in the constructor, and answers lookups from it
 * afterwards. Title and plain text are worked out at load time so that Search need not parse
 * Markdown. QMap keeps its keys sorted, which gives Contents and both halves of a search result
 * their number order.
 */
#include "help/topic_library.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace vestora::help {

bool IsFullTopic(int number) { return number < 1200 || (number >= 1606 && number <= 1615); }

int LinkedTopic(const QString& link) {
    const QUrl url(link);
    if (url.scheme() != QLatin1String("topic")) return 0;
    bool ok = false;
    // "topic:601" has the path 601; "topic:abc" fails the conversion and "topic:-5" the sign test,
    // so both give 0.
    const int number = url.path().toInt(&ok);
    return ok && number > 0 ? number : 0;
}

TopicLibrary::TopicLibrary(const QString& folder) {
    static const QRegularExpression name(QStringLiteral("^(\\d{4})-[a-z0-9-]+\\.md$"));
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch()) continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        HelpTopic topic;
        topic.Number = match.captured(1).toInt();
        topic.Markdown = QString::fromUtf8(f.readAll());
        const QString firstLine = topic.Markdown.section(QLatin1Char('\n'), 0, 0);
        topic.Title = firstLine.startsWith(QLatin1String("# ")) ? firstLine.mid(2).trimmed() : file;
        QTextDocument document;
        document.setMarkdown(topic.Markdown);
        topic.PlainText = document.toPlainText();
        // Two files with the same number leave one entry, the later by file name.
        topics_.insert(topic.Number, topic);
    }
}

const HelpTopic* TopicLibrary::Find(int number) const {
    // The pointer stays valid as long as the library, since the map is not changed after
    // construction.
    const auto it = topics_.constFind(number);
    return it == topics_.constEnd() ? nullptr : &it.value();
}

QList<int> TopicLibrary::Contents() const {
    QList<int> numbers;
    for (int number : topics_.keys())
        if (IsFullTopic(number)) numbers.append(number);
    return numbers;
}

QList<int> TopicLibrary::Search(const QString& query) const {
    const QStringList words = query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QList<int> inTitle;
    QList<int> inText;
    for (const HelpTopic& topic : topics_) {
        bool all = true;
        bool title = false;
        for (const QString& word : words) {
            // For "broker fee", a title with just "broker" puts the topic in the first group as
            // long as the text holds "fee"; a word found in neither drops the topic.
            if (topic.Title.contains(word, Qt::CaseInsensitive)) title = true;
            else if (!topic.PlainText.contains(word, Qt::CaseInsensitive)) all = false;
        }
        if (!all) continue;
        (title ? inTitle : inText).append(topic.Number);
    }
    return inTitle + inText;
}

}  // namespace vestora::help
