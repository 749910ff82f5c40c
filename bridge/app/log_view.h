// The status log's view: a read-only plain-text editor with a gutter of line
// numbers (at least three digits wide) that follows the newest line.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace vrkapp {

class LogView : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent = nullptr);

    void AppendLine(const QString& line);
    // On an empty log this appends.
    void ReplaceLastLine(const QString& line);

    int LineCount() const { return empty_ ? 0 : blockCount(); }
    QStringList Lines() const;
    int GutterWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Gutter;

    void FollowNewestLine();
    void PaintGutter(QPaintEvent* event);

    QWidget* gutter_;
    bool empty_ = true;
};

}  // namespace vrkapp
