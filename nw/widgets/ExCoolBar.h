#pragma once
// A bar of bands, each holding one control (a menu bar, a tool bar, the server box) with a grip
// and an optional text, laid out in rows. Its layout (order, widths, row breaks) is one text,
// State, that the main window keeps in the registry store. Main thread.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace nw {

// What State says of one band.
struct TCoolBandLayout
{
    QString Control; // the object name of the band's control; empty when it has none
    QString Text;
    int Width = 0;
    bool Break = false; // starts a new row
    int Id = -1;        // the caller's own mark, carried through ApplyCoolBarState
};

// "name|text|width|T,..." : one piece per band in order, a blank for an empty text, "F" for a
// band that starts a row and "T" for one that does not.
QString CoolBarStateText(const QList<TCoolBandLayout> &Bands);
// Applies a layout text to Bands: piece i moves the band whose control it names to position i
// and gives it the piece's width and row break; a field that is missing, no number or a width
// no widget can have keeps what the band there has. Pieces without a control name, naming no
// band, or beyond the bands change nothing; an empty text changes nothing.
void ApplyCoolBarState(QList<TCoolBandLayout> &Bands, const QString &State);

class TExCoolBar : public QWidget
{
    Q_OBJECT
public:
    explicit TExCoolBar(QWidget *parent = nullptr);

    // Adds a band at the end and takes Control as its child. Width 0: what the control asks for.
    // A band is shown wider than its width, as far as its control asks, while its row has room
    // to spare.
    int AddBand(QWidget *Control, const QString &Text = {}, bool Break = false, int Width = 0);
    int BandCount() const { return int(FBands.size()); }
    QWidget *BandControl(int Index) const;
    QString BandText(int Index) const;
    int BandWidth(int Index) const;
    void SetBandWidth(int Index, int Width);
    bool BandBreak(int Index) const;
    void SetBandBreak(int Index, bool Break);
    bool BandVisible(int Index) const;
    // -1 when no band holds Control.
    int IndexOfControl(const QWidget *Control) const;

    // Shows or hides the band of Control; nothing when no band holds it. Bands keep their
    // order either way.
    void SetBandVisible(QWidget *Control, bool Visible);

    QString State() const;
    void SetState(const QString &State);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Band
    {
        QPointer<QWidget> Control;
        QString Text;
        int Width = 0;
        bool Break = false;
        bool Visible = true;
        QRect Rect; // where the last layout put it
    };
    struct Row
    {
        QList<int> Bands;
        int Top = 0;
        int Height = 0;
    };

    int HeaderWidth(const Band &band) const;
    // The width that shows the whole of the band's control.
    int WishedWidth(const Band &band) const;
    int MinimumWidth(const Band &band) const;
    QList<Row> Rows() const;
    void LayoutBands();
    // The band whose grip is at Pos and that can be dragged (not the first of its row); -1.
    int GripAt(const QPoint &Pos) const;

    QList<Band> FBands;
    int FDragBand = -1;
    int FDragStartX = 0;
    int FDragStartWidth = 0;
};

} // namespace nw
