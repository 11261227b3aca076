#pragma once
// A label with edges, margins and ellipses that can follow the mouse over the parts of a path
// (SYS:PUBLIC\UTIL: the head up to the separator after the mouse) or of a dotted name
// (ADMIN.SALES.CORP: the tail from the separator before it), drawing the tracked part in its
// own colour and style. Main thread only.

#include "nw/ExLabelTrack.h"

#include <QtWidgets/QLabel>

namespace nw {

enum TExLabelBorder { exl_topLeft = 1, exl_bottomRight = 2 };
enum TExLabelBorderKind { exl_Sunken, exl_Raised, exl_Flat, exl_Grid };

class TExLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TExLabel(QWidget *parent = nullptr);
    explicit TExLabel(const QString &Text, QWidget *parent = nullptr);

    void SetForceWindowColor(bool On);
    void SetEndEllipsis(bool On);
    void SetPathEllipsis(bool On);
    // A combination of TExLabelBorder; 0 draws no edges and takes no margins.
    void SetBorderStyle(int Edges);
    void SetBorderKind(TExLabelBorderKind Kind);
    void SetLeftMargin(int Margin);
    void SetRightMargin(int Margin);
    void SetTransparent(bool On);

    TExLabelTrackStyle TrackStyle = exl_TrackNone;
    QColor TrackColor;    // the tracked part; the text colour until set
    QColor TrackInactive; // the rest
    bool TrackBold = false;
    bool TrackUnderline = false;

    QString Selected() const { return ExLabelSelected(text(), TrackStyle, FTrackPos); }
    int TrackPos() const { return FTrackPos; }
    bool Hovering() const { return FHovering; }
    bool Pressed() const { return FPressed; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QRect TextRect() const;
    // Room for the margins and the edges beside the text.
    QSize Extra() const;
    QFont TrackFont(bool Underline) const;
    bool AppActive() const;
    void SetHovering(bool On);
    void Reevaluate();
    void DrawEdges(QPainter &Painter, const QColor &Background);

    bool FForceWindowColor = false;
    bool FEndEllipsis = false;
    bool FPathEllipsis = false;
    int FBorderStyle = 0;
    TExLabelBorderKind FBorderKind = exl_Sunken;
    int FLeftMargin = 0;
    int FRightMargin = 0;
    bool FTransparent = false;
    bool FHovering = false;
    bool FPressed = false;
    int FTrackPos = 0;
};

} // namespace nw
