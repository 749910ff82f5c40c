// The status log's view with its line-number gutter.
#include "log_view.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace vrkapp {

// A child widget covering the view's left margin; the view itself does its painting, and its width
// hint follows GutterWidth.
class LogView::Gutter : public QWidget {
public:
    explicit Gutter(LogView* view) : QWidget(view), view_(view) {}
    QSize sizeHint() const override { return {view_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->PaintGutter(event); }

private:
    LogView* view_;
};

// The gutter is created in the initializer list because the lambdas and the margin call below
// already use it.
LogView::LogView(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this))
{
    setReadOnly(true);
    setUndoRedoEnabled(false);  // the log only grows; no history of it is needed
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The margin is recomputed when the line count changes; going from 999 to 1000 lines, for
    // example, widens the gutter by one digit.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
    // When the view scrolls, the gutter is shifted by the same dy; otherwise only the strip that
    // changed is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

// The document always holds one block, even when nothing is in it, so blockCount cannot tell
// "empty" from "one empty line"; empty_ does. The first line therefore fills that block instead of
// opening a new one.
void LogView::AppendLine(const QString& line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!empty_)
        cursor.insertBlock();
    cursor.insertText(line);
    empty_ = false;
    FollowNewestLine();
}

// Selects from the end of the document back to the start of the last block and types the new line
// over it.
void LogView::ReplaceLastLine(const QString& line)
{
    if (empty_) {
        AppendLine(line);
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
    FollowNewestLine();
}

// An empty log gives an empty list, not a list with one empty string.
QStringList LogView::Lines() const
{
    QStringList lines;
    if (empty_)
        return lines;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// The gutter fits the digits of the line count, with at least three. 1234 lines gives 4 digits, so
// the width is 8 plus 4 widths of the digit '9'.
int LogView::GutterWidth() const
{
    int digits = 1;
    for (int n = qMax(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
}

// Puts the cursor at the end and scrolls it into view, so the newest line stays visible.
void LogView::FollowNewestLine()
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
}

// After the base resize, the gutter is placed over the left strip of the contents rectangle that
// the viewport margin keeps free.
void LogView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

// Fills the damaged area, then walks the blocks from the first visible one down to the bottom of
// that area, drawing 1-based numbers right-aligned 4 pixels from the edge. An empty log gets the
// background but no number.
void LogView::PaintGutter(QPaintEvent* event)
{
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top() && !empty_)
            painter.drawText(0, top, gutter_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

}  // namespace vrkapp
