// TfConfig: four pages of trigger settings; the instrument judges the values, the dialog only
// converts them.

#include "dialogs/uConfiguration.h"

#include "session/SettingTexts.h"

#include "dialogs/Dialogs.h"
#include "dialogs/FixedHeightDelegate.h"
#include "dialogs/FormControls.h"
#include "dialogs/QtText.h"
#include "platform/Conversions.h"
#include "protocol/Trigger.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <string>

TfConfig* fConfig = nullptr;

namespace {

// Sets the length of the heading line: 324 - 16 = 308, which leaves 8 pixels on either side.
constexpr int PageWidth = 324;

// The bold heading and the line under it that open every page.
void AddHeading(QWidget* page, const QString& text) {
    QLabel* heading = AddLabel(page, text, 8, 5);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Measured again because the bold text is wider than the one the label was sized for.
    heading->adjustSize();
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, 21, PageWidth - 16, 2);
}

QLineEdit* AddEdit(QWidget* page, int left, int top) {
    auto* edit = new QLineEdit(page);
    edit->setGeometry(left, top, 67, 21);
    return edit;
}

// Each item adds itself to the end of the list, so the rows keep the order of `items`, on which
// the mask functions rely. The page owns the list, and the list owns its items.
QListWidget* AddCheckList(QWidget* page, const QStringList& items, const QRect& geometry) {
    auto* list = new QListWidget(page);
    list->setGeometry(geometry);
    // setItemDelegate does not take ownership, so the list is made the delegate's parent as well.
    list->setItemDelegate(new TFixedHeightDelegate(13, list));
    list->setUniformItemSizes(true);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The flag alone shows no box: an item gets one only once it has a check state.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Counts down, so row 0 is DI0.7 and row 7 is DI0.0. ShowMask and CollectMask mirror the bits for
// that reason; a change of order here must be made there too.
QStringList DigitalInputItems() {
    QStringList items;
    for (int bit = 7; bit >= 0; --bit)
        items << QStringLiteral("DI0.%1").arg(bit);
    return items;
}

void SetChecked(QListWidget* list, int row, bool checked) {
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool IsChecked(const QListWidget* list, int row) {
    return list->item(row)->checkState() == Qt::Checked;
}

// Row i shows bit 7 - i: a mask of 0x81 checks rows 0 and 7, that is DI0.7 and DI0.0. The list
// must have eight rows, as item() gives null beyond the last.
void ShowMask(QListWidget* list, uint8_t mask) {
    for (int i = 0; i < 8; ++i)
        SetChecked(list, i, (mask >> (7 - i)) & 1);
}

// The inverse of ShowMask. Row 2 alone gives 128 >> 2 = 32, which is bit 5, the input DI0.5.
uint8_t CollectMask(const QListWidget* list) {
    uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (IsChecked(list, i))
            mask |= static_cast<uint8_t>(128 >> i);
    return mask;
}

// A text that does not convert throws, and nothing in this dialog catches it: the exception passes
// through EditSettings to its caller.
float EditToFloat(const QLineEdit* edit) {
    return StrToSettingFloat(ToCp1250(edit->text()));
}

} // namespace

TfConfig::TfConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fConfig"));
    setWindowTitle(QStringLiteral("Konfigurace Varniku"));
    setFont(FormFont());
    setFixedSize(332, 283);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(0, 0, 332, 244);

    // Created without a parent, like the other three pages; addTab hands each to the tab widget,
    // which then deletes it.
    tsGeneral = new QWidget;
    AddHeading(tsGeneral, QStringLiteral("Spouštěcí systém"));
    // The row number is the bit number in the trigger source, so these captions cannot be
    // reordered or have one inserted without changing the meaning of the mask.
    clTrigger = AddCheckList(
        tsGeneral,
        {QStringLiteral("Přímá"), QStringLiteral("Časovač"), QStringLiteral("Externí spoušť"),
         QStringLiteral("Alarm dolní hranice"), QStringLiteral("Alarm horní hranice"),
         QStringLiteral("Software Trigger"), QStringLiteral("Uživatel")},
        QRect(3, 35, 317, 102));
    AddLabel(tsGeneral, QStringLiteral("Počet měření:"), 8, 160);
    // The box takes any text, as do the others; it is converted only after the dialog has closed.
    eCount = AddEdit(tsGeneral, 105, 157);
    PageControl1->addTab(tsGeneral, QStringLiteral("Obecné"));

    tsTimer = new QWidget;
    AddHeading(tsTimer, QStringLiteral("Časovač"));
    AddLabel(tsTimer, QStringLiteral("Interval:"), 8, 35);
    eTimer = AddEdit(tsTimer, 105, 32);
    AddLabel(tsTimer, QStringLiteral("sec"), 177, 35);
    PageControl1->addTab(tsTimer, QStringLiteral("Časovač"));

    tsExternal = new QWidget;
    AddHeading(tsExternal, QStringLiteral("Externí spoušť"));
    AddLabel(tsExternal, QStringLiteral("Náběžná hrana"), 3, 32);
    clExtRising = AddCheckList(tsExternal, DigitalInputItems(), QRect(3, 48, 86, 111));
    AddLabel(tsExternal, QStringLiteral("Sestupná hrana"), 107, 35);
    clExtFalling = AddCheckList(tsExternal, DigitalInputItems(), QRect(107, 51, 86, 109));
    PageControl1->addTab(tsExternal, QStringLiteral("Externí spoušť"));

    tsAlarm = new QWidget;
    AddHeading(tsAlarm, QStringLiteral("Alarm"));
    AddLabel(tsAlarm, QStringLiteral("Horní hranice:"), 8, 35);
    eAlarmHigh = AddEdit(tsAlarm, 105, 32);
    AddLabel(tsAlarm, QStringLiteral("V"), 177, 35);
    AddLabel(tsAlarm, QStringLiteral("Spodní hranice:"), 8, 62);
    eAlarmLow = AddEdit(tsAlarm, 105, 59);
    AddLabel(tsAlarm, QStringLiteral("V"), 177, 62);
    AddLabel(tsAlarm, QStringLiteral("Minimální interval:"), 8, 89);
    eAlarmTInt = AddEdit(tsAlarm, 105, 86);
    AddLabel(tsAlarm, QStringLiteral("sec"), 177, 89);
    PageControl1->addTab(tsAlarm, QStringLiteral("Alarm"));

    actSet = new QAction(QStringLiteral("Nastavit"), this);
    connect(actSet, &QAction::triggered, this, &TfConfig::actSetExecute);
    actClose = new QAction(QStringLiteral("Zavřít"), this);
    connect(actClose, &QAction::triggered, this, &TfConfig::actCloseExecute);
    bOk = AddButton(this, actSet, QRect(159, 250, 75, 25));
    bCancel = AddButton(this, actClose, QRect(249, 250, 75, 25));
}

bool TfConfig::EditSettings(uint8_t& triggerSource, int32_t& count, float& timer,
                            uint8_t& extRising, uint8_t& extFalling, float& alarmLow,
                            float& alarmHigh, float& alarmTInt) {
    // A copy of the values as they came in, because SettingText takes the whole set and a TSetting
    // that picks one of them.
    const TTriggerSettings shown = {.TriggerSource = triggerSource,
                                    .Count = count,
                                    .Timer = timer,
                                    .ExtRising = extRising,
                                    .ExtFalling = extFalling,
                                    .AlarmLow = alarmLow,
                                    .AlarmHigh = alarmHigh,
                                    .AlarmTInt = alarmTInt};
    auto show = [&shown](QLineEdit* edit, TSetting setting) {
        edit->setText(FromCp1250(SettingText(shown, setting)));
    };
    // Seven rows for the lower seven bits: a source of 5 checks rows 0 and 2. Bit 7 has no row.
    for (int i = 0; i < 7; ++i)
        SetChecked(clTrigger, i, (triggerSource >> i) & 1);
    show(eCount, TSetting::Count);
    show(eTimer, TSetting::Timer);
    ShowMask(clExtRising, extRising);
    ShowMask(clExtFalling, extFalling);
    show(eAlarmHigh, TSetting::AlarmHigh);
    show(eAlarmLow, TSetting::AlarmLow);
    show(eAlarmTInt, TSetting::AlarmTInt);

    // The object may be shown more than once, and the tab widget would otherwise open on the page
    // last used.
    PageControl1->setCurrentIndex(0);
    if (exec() != QDialog::Accepted)
        return false;

    // Nothing has been written to the caller's variables until here, so a cancelled dialog leaves
    // them all alone. The mask is built anew from the rows, so bit 7 comes back as 0.
    triggerSource = 0;
    for (int i = 0; i < 7; ++i)
        if (IsChecked(clTrigger, i))
            triggerSource |= static_cast<uint8_t>(1 << i);
    // The order from here on decides what a failed conversion leaves behind. A bad text in eTimer,
    // for example, throws when the new source and count are already stored, while both input masks
    // and the alarm values are still the old ones.
    count = StrToInt(ToCp1250(eCount->text()));
    timer = EditToFloat(eTimer);
    extRising = CollectMask(clExtRising);
    extFalling = CollectMask(clExtFalling);
    alarmHigh = EditToFloat(eAlarmHigh);
    alarmLow = EditToFloat(eAlarmLow);
    alarmTInt = EditToFloat(eAlarmTInt);
    return true;
}

// Accepts without looking at the texts; exec() then returns and EditSettings converts them, so a
// bad entry cannot keep the dialog open.
void TfConfig::actSetExecute() {
    accept();
}

void TfConfig::actCloseExecute() {
    reject();
}
