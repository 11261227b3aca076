#pragma once
// A caption band painted as a gradient of NumberOfColors bands from one colour to another,
// with its caption drawn on top (the options dialog's header). Main thread.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace nw {

enum class TFillDirection { LeftToRight, RightToLeft };

// The colour of band k of count (k from 0 to count) between start and end, each channel
// clamped to 0..255, and the x range [from, to) it covers in a band of width pixels: from is
// GradientBandLeft(K), to is GradientBandLeft(K + 1). Band count starts at the right edge, so
// count bands show.
QColor GradientBandColor(const QColor &Start, const QColor &End, int K, int Count);
int GradientBandLeft(int K, int Width, int Count);

class TNetGradient : public QWidget
{
    Q_OBJECT
public:
    // Gray 128,128,128 to the button face, 255 colours, left to right, a bold font, caption
    // "TNetGradient" at (12, 5), 400 x 25 pixels.
    explicit TNetGradient(QWidget *parent = nullptr);

    QColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(const QColor &color);
    QColor EndColor() const { return FEndColor; }
    void SetEndColor(const QColor &color);
    TFillDirection FillDirection() const { return FFillDirection; }
    void SetFillDirection(TFillDirection direction);
    // 1 to 255.
    int NumberOfColors() const { return FNumberOfColors; }
    void SetNumberOfColors(int count);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    int TextTop() const { return FTextTop; }
    void SetTextTop(int top);
    int TextLeft() const { return FTextLeft; }
    void SetTextLeft(int left);
    QFont CaptionFont() const { return FFont; }
    void SetCaptionFont(const QFont &font);
    // Kept for the forms that set them; the band draws its caption the same either way.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    bool EndEllipsis() const { return FEndEllipsis; }
    void SetEndEllipsis(bool on);
    bool PathEllipsis() const { return FPathEllipsis; }
    void SetPathEllipsis(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FBeginColor;
    QColor FEndColor;
    TFillDirection FFillDirection = TFillDirection::LeftToRight;
    int FNumberOfColors = 255;
    QString FCaption;
    int FTextTop = 5;
    int FTextLeft = 12;
    QFont FFont;
    bool FAutoSize = false;
    bool FEndEllipsis = false;
    bool FPathEllipsis = false;
};

} // namespace nw
