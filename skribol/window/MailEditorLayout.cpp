// Building and laying out the editor's controls. Sizes are in device-independent units (1/96 inch).
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

#include <rtfeditor/RTFBox.h>

#include "window/AttachmentList.h"
#include "window/AttachmentListBox.h"
#include "window/BorderedPanel.h"
#include "window/FocusRing.h"
#include "window/MailEditor.h"
#include "window/NamedComboBox.h"
#include "window/SingleLineTextBox.h"

namespace Skribol {
namespace {

constexpr int TopBarLeftGap = 21;
constexpr int StripMargin = 4;
constexpr int ButtonGap = 10;
constexpr int CheckBoxRightMargin = 6;
constexpr int FrameOuterMargin = 10;
constexpr int FrameInnerMargin = 10;
constexpr int FirstColumnWidth = 100;
// In a column at least 100 wide, this leaves 25 units before the text boxes begin.
constexpr int FirstColumnItemWidth = 75;
constexpr int EditorSideMargin = 10;
constexpr int EditorTopBottomMargin = 20;
// A text box in the grid without a margin of its own.
constexpr QMargins TextBoxDefaultMargins(0, 0, 0, 4);
const QColor TopBarColour(0x8F, 0xBC, 0x8F);
const QColor FrameColour(0xA9, 0xA9, 0xA9);

// Returns the control with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class Control>
Control* Named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// As wide as its text needs: the text and the style's own margins, without the style's minimum width.
void FitWidthToText(QPushButton* button) {
    const QStyle* style = button->style();
    // Both metrics apply on the left and on the right. With a text 40 wide, a button margin of 6
    // and a frame of 2, the width is 40 + 2 * (6 + 2) = 56. It is computed once, so a text or font
    // changed later needs a new call.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                             style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + margins);
}

// One cell of the address grid: the control with its margins and its alignment in the cell.
QBoxLayout* Cell(QWidget* control, const QMargins& margins, Qt::Alignment alignment) {
    // Made without a parent; the grid takes ownership when the cell is added to it. An alignment
    // limits the control to its preferred size in that direction alone: AlignTop still fills the
    // width, and AlignLeft still fills the height.
    auto* cell = new QVBoxLayout();
    cell->setContentsMargins(margins);
    cell->setSpacing(0);
    cell->addWidget(control, 0, alignment);
    return cell;
}

// As wide as the recipient buttons and centred like their captions, so that the first column lines
// up.
QLabel* FirstColumnLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(FirstColumnItemWidth);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

void MailEditor::BuildControls() {
    setWindowTitle(QStringLiteral("Email Versand"));
    // The system's colour for control surfaces, as a role so that it follows palette changes.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Made in the order of the layout, which is the order the keyboard focus follows.
    btnSenden = Named(new QPushButton(QStringLiteral("Senden"), this), QStringLiteral("btnSenden"));
    btnSpaeterSenden =
        Named(new QPushButton(QStringLiteral("Später senden"), this), QStringLiteral("btnSpaeterSenden"));
    btnAbbrechen = Named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("btnAbbrechen"));
    btnAlleAbbrechen =
        Named(new QPushButton(QStringLiteral("Alle abbrechen"), this), QStringLiteral("btnAlleAbbrechen"));
    chkEmpangsbestätigung = Named(new QCheckBox(this), QStringLiteral("chkEmpangsbestätigung"));
    cmbWichtigkeit = Named(new NamedComboBox(this), QStringLiteral("cmbWichtigkeit"));
    cmbWichtigkeit->addItems({QStringLiteral("Normal"), QStringLiteral("Niedrig"), QStringLiteral("Hoch")});
    cmbWichtigkeit->setCurrentIndex(0);
    btnAn = Named(new QPushButton(QStringLiteral("To:"), this), QStringLiteral("btnAn"));
    txtAn = Named(new SingleLineTextBox(this), QStringLiteral("txtAn"));
    btnCC = Named(new QPushButton(QStringLiteral("CC:"), this), QStringLiteral("btnCC"));
    txtCC = Named(new SingleLineTextBox(this), QStringLiteral("txtCC"));
    btnBCC = Named(new QPushButton(QStringLiteral("BCC:"), this), QStringLiteral("btnBCC"));
    txtBcc = Named(new SingleLineTextBox(this), QStringLiteral("txtBcc"));
    attachmentList = Named(new AttachmentList(this), QStringLiteral("attachmentList"));
    lstAttachments = attachmentList->List();
    btnAddAttachment = attachmentList->AddButton();
    btnDelAttachment = attachmentList->DelButton();
    txtBetreff = Named(new SingleLineTextBox(this), QStringLiteral("txtBetreff"));
    rtfBox = Named(new RTFEditor::RTFBox(this), QStringLiteral("rtfBox"));

    // What a screen reader announces: the label beside a control, or the control's own text.
    const std::initializer_list<std::pair<QWidget*, QString>> accessibleNames{
        {chkEmpangsbestätigung, QStringLiteral("Empfangsbestätigung")},
        {cmbWichtigkeit, QStringLiteral("Wichtigkeit")},
        {txtAn, QStringLiteral("To:")},
        {txtCC, QStringLiteral("CC:")},
        {txtBcc, QStringLiteral("BCC:")},
        {lstAttachments, QStringLiteral("Anlagen:")},
        {btnAddAttachment, QStringLiteral("Anlage hinzufügen")},
        {btnDelAttachment, QStringLiteral("Anlage entfernen")},
        {txtBetreff, QStringLiteral("Betreff:")}};
    for (const auto& [control, name] : accessibleNames) control->setAccessibleName(name);

    for (QPushButton* button : {btnSenden, btnSpaeterSenden, btnAbbrechen, btnAlleAbbrechen, btnAn, btnCC,
                                btnBCC, btnAddAttachment, btnDelAttachment}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(BuildTopBar());
    auto* frameHolder = new QVBoxLayout();
    frameHolder->setContentsMargins(FrameOuterMargin, FrameOuterMargin, FrameOuterMargin, 0);
    frameHolder->addWidget(BuildAddressBlock());
    window->addLayout(frameHolder);
    auto* editorHolder = new QVBoxLayout();
    editorHolder->setContentsMargins(EditorSideMargin, EditorTopBottomMargin, EditorSideMargin,
                                     EditorTopBottomMargin);
    editorHolder->addWidget(rtfBox);
    window->addLayout(editorHolder, 1);

    QWidget* previous = nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{
             btnSenden, btnSpaeterSenden, btnAbbrechen, btnAlleAbbrechen, chkEmpangsbestätigung,
             cmbWichtigkeit, btnAn, txtAn, btnCC, txtCC, btnBCC, txtBcc, lstAttachments, btnAddAttachment,
             btnDelAttachment, txtBetreff, rtfBox->TextArea()}) {
        if (previous != nullptr) setTabOrder(previous, control);
        previous = control;
    }

    // Over every control, so that the focus shows wherever it is.
    Named(new FocusRing(this), QStringLiteral("focusRing"));

    resize(InitialWidth, InitialHeight);
    Window_Initialized();
}

// Action buttons on the left, importance and receipt options on the right.
QWidget* MailEditor::BuildTopBar() {
    auto* bar = Named(new QWidget(this), QStringLiteral("topBar"));
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, TopBarColour);
    bar->setPalette(palette);
    // The window's own role is the control colour; the bar paints its fixed colour instead.
    bar->setBackgroundRole(QPalette::Window);
    // A plain child widget does not paint its background by itself; without this the colour set
    // above would not show.
    bar->setAutoFillBackground(true);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* strip = new QHBoxLayout(bar);
    // The right margin is 0 because the options group brings its own of 6.
    strip->setContentsMargins(TopBarLeftGap, StripMargin, 0, StripMargin);
    strip->setSpacing(0);

    // Each action button keeps 10 units to its right; a collapsed one takes its gap with it.
    auto* actions = new QHBoxLayout();
    actions->setSpacing(ButtonGap);
    for (QPushButton* button : {btnSenden, btnSpaeterSenden, btnAbbrechen, btnAlleAbbrechen}) {
        FitWidthToText(button);
        // The width stays as fitted to the text, while the height may follow the bar. A push
        // button's own policy would keep the height fixed.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        actions->addWidget(button);
    }
    strip->addLayout(actions);
    // The groups never touch: where the fonts are wide, the window grows by what the bar lacks.
    strip->addSpacing(ButtonGap);
    // Takes up the spare width, which pushes the options to the right edge.
    strip->addStretch(1);

    auto* options = new QHBoxLayout();
    options->setContentsMargins(0, 0, CheckBoxRightMargin, 0);
    options->setSpacing(ButtonGap);
    auto* lblWichtigkeit =
        Named(new QLabel(QStringLiteral("Wichtigkeit"), bar), QStringLiteral("lblWichtigkeit"));
    // The label beside a control is what a screen reader announces for it.
    lblWichtigkeit->setBuddy(cmbWichtigkeit);
    options->addWidget(lblWichtigkeit, 0, Qt::AlignVCenter);
    cmbWichtigkeit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    options->addWidget(cmbWichtigkeit);
    auto* lblEmpfangsbestaetigung = Named(new QLabel(QStringLiteral("Empfangsbestätigung"), bar),
                                          QStringLiteral("lblEmpfangsbestaetigung"));
    lblEmpfangsbestaetigung->setBuddy(chkEmpangsbestätigung);
    options->addWidget(lblEmpfangsbestaetigung, 0, Qt::AlignVCenter);
    options->addWidget(chkEmpangsbestätigung, 0, Qt::AlignVCenter);
    strip->addLayout(options);
    return bar;
}

// Five rows in two columns: To, CC, BCC, attachments and subject, with a button or label on the
// left and its field on the right. The controls were created as children of the window; adding
// their cells to the frame's grid makes them children of the frame.
QWidget* MailEditor::BuildAddressBlock() {
    auto* frame = Named(new BorderedPanel(FrameColour, this), QStringLiteral("addressFrame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* grid = new QGridLayout(frame);
    constexpr int border = BorderedPanel::BorderWidth;
    // Keeps the cells clear of the border: 1 + 10 = 11 units at the sides and 1 at the top and
    // bottom, where the cells bring margins of their own.
    grid->setContentsMargins(border + FrameInnerMargin, border, border + FrameInnerMargin, border);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, FirstColumnWidth);
    // Extra width goes to the fields; the first column keeps its minimum.
    grid->setColumnStretch(1, 1);

    for (QPushButton* button : {btnAn, btnCC, btnBCC}) button->setFixedWidth(FirstColumnItemWidth);
    // "CC:" and "BCC:" are as tall as their rows less their bottom margins.
    for (QPushButton* button : {btnCC, btnBCC})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    const QMargins strip(0, 4, 0, 4);
    grid->addLayout(Cell(btnAn, strip, Qt::AlignLeft | Qt::AlignTop), 0, 0);
    grid->addLayout(Cell(txtAn, strip, Qt::AlignTop), 0, 1);
    // No vertical alignment here, so the button stretches to the row's height less 7. The To
    // button above is aligned to the top and keeps its own height.
    grid->addLayout(Cell(btnCC, QMargins(0, 0, 0, 7), Qt::AlignLeft), 1, 0);
    grid->addLayout(Cell(txtCC, TextBoxDefaultMargins, Qt::AlignTop), 1, 1);
    grid->addLayout(Cell(btnBCC, QMargins(0, 0, 0, 8), Qt::AlignLeft), 2, 0);
    grid->addLayout(Cell(txtBcc, TextBoxDefaultMargins, Qt::AlignTop), 2, 1);
    QLabel* lblAnlagen =
        Named(FirstColumnLabel(QStringLiteral("Anlagen:"), frame), QStringLiteral("lblAnlagen"));
    lblAnlagen->setBuddy(lstAttachments);
    grid->addLayout(Cell(lblAnlagen, QMargins(), Qt::AlignLeft | Qt::AlignTop), 3, 0);
    // Added without a cell or an alignment, so it fills its whole place in the grid.
    grid->addWidget(attachmentList, 3, 1);
    QLabel* lblBetreff =
        Named(FirstColumnLabel(QStringLiteral("Betreff:"), frame), QStringLiteral("lblBetreff"));
    lblBetreff->setBuddy(txtBetreff);
    grid->addLayout(Cell(lblBetreff, QMargins(), Qt::AlignLeft | Qt::AlignTop), 4, 0);
    grid->addLayout(Cell(txtBetreff, strip, Qt::AlignTop), 4, 1);
    return frame;
}

}  // namespace Skribol
