// TfDateTime: the live view of the instrument's clock and the two ways to set it. The time always
// goes out before the date, with the poll stopped, so that no query comes between them.

#include "dialogs/uDateTime.h"

#include "session/Texts.h"

#include "dialogs/Dialogs.h"
#include "dialogs/FormControls.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "protocol/Clock.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>

#include <string>
#include <utility>

// Polls the instrument's clock into a label and writes a typed date and time, or the computer's
// own, back to the instrument. Showing the dialog fills both entry fields from the computer's
// clock in the system locale, and the set action reads them back through the same locale formats
// plus fixed fallbacks. Both ways of setting hold a TPollPause across the exchange and turn an
// Exception into a message. The poll timer starts in the constructor, so it does not wait for the
// dialog to be shown.
TfDateTime* fDateTime = nullptr;
QDateTime (*TfDateTime::CurrentDateTime)() = &QDateTime::currentDateTime;

namespace {

// Calls `edit` for every unquoted run of one letter in a QLocale format; what it returns replaces
// the run. Quoted text ('...') is copied as it stands.
template <class F> QString MapFormatRuns(const QString& format, QChar letter, F edit) {
    // With letter 'y', the format "d.M.yy" gives one call, edit(2), not two. A doubled quote,
    // which stands for a literal one, flips the flag twice and so leaves the state as it was.
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
        } else if (!quoted && c == letter) {
            qsizetype length = 1;
            while (i + 1 < format.size() && format[i + 1] == letter) {
                ++i;
                ++length;
            }
            result += edit(length);
        } else {
            result += c;
        }
    }
    return result;
}

// Some locales put the zone in parentheses: "H:mm:ss (t)".
QString WithoutTimeZone(const QString& format) {
    // The order matters: "H:mm:ss (t)" first becomes "H:mm:ss ()", then "H:mm:ss ", and trimming
    // drops the space left at the end.
    return MapFormatRuns(format, QLatin1Char('t'), [](qsizetype) { return QString(); })
        .remove(QStringLiteral("()"))
        .trimmed();
}

QString WithFourDigitYear(const QString& format) {
    // Only a run of exactly two is widened: "dd.MM.yy" becomes "dd.MM.yyyy". A format that already
    // has four comes back unchanged, which tells TextToDate that the locale has no two-digit year.
    return MapFormatRuns(format, QLatin1Char('y'), [](qsizetype length) {
        return length == 2 ? QStringLiteral("yyyy") : QString(length, QLatin1Char('y'));
    });
}

// Reads `entry` in a numeric date format with a two-digit year ("dd.MM.yy", "M/d/yy") as a
// year of 2000 to 2099. QLocale would read 19yy and check the day against that year, refusing
// 29 February of 2000 and every other leap year whose 19yy is none. Invalid when the format holds
// any other field (a month name, a four-digit year) or the text does not fit.
QDate ReadTwoDigitYear(const QString& entry, const QString& format) {
    QString pattern = QStringLiteral("^");
    int day = 0, month = 0, year = 0, groups = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !c.isLetter()) {
            pattern += QRegularExpression::escape(QString(c));
            continue;
        }
        qsizetype length = 1;
        while (i + 1 < format.size() && format[i + 1] == c) {
            ++i;
            ++length;
        }
        if (c == QLatin1Char('y') && length == 2) {
            year = ++groups;
            pattern += QStringLiteral("(\\d{2})");
        } else if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && length <= 2) {
            (c == QLatin1Char('d') ? day : month) = ++groups;
            pattern += QStringLiteral("(\\d{1,2})");
        } else {
            return {};
        }
    }
    if (day == 0 || month == 0 || year == 0)
        return {};
    const QRegularExpressionMatch match =
        QRegularExpression(pattern + QLatin1Char('$')).match(entry);
    if (!match.hasMatch())
        return {};
    return QDate(2000 + match.captured(year).toInt(), match.captured(month).toInt(),
                 match.captured(day).toInt());
}

} // namespace

// Stops the poll while the dialog talks to the instrument, and starts it again however that ends.
// A poll under way is cut short, so that the command goes out at once.
class TPollPause {
public:
    explicit TPollPause(TfDateTime* form) : Form(form) {
        Form->tGet->stop();
        if (Form->PollCancel)
            Form->PollCancel->Cancel();
    }
    ~TPollPause() {
        if (Form)
            Form->tGet->start();
    }
    TPollPause(const TPollPause&) = delete;
    TPollPause& operator=(const TPollPause&) = delete;

private:
    QPointer<TfDateTime> Form;
};

namespace {

TDateTime ToDateTime(const QDate& date) {
    return EncodeDate(date.year(), date.month(), date.day());
}

TDateTime ToDateTime(const QTime& time) {
    return EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

} // namespace

// FormShow writes with this format and TextToTime tries it first, so a prefilled time left
// untouched is read back.
QString DialogTimeFormat(const QLocale& locale) {
    return WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QDate TextToDate(const QString& text, const QLocale& locale) {
    const QString entry = text.trimmed();
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const QString fullYear = WithFourDigitYear(format);
    if (fullYear != format) {
        const QDate date = ReadTwoDigitYear(entry, format);
        if (date.isValid())
            return date;
        // A format this does not know: QLocale reads the year as 19yy.
        const QDate old = locale.toDate(entry, format);
        if (old.isValid())
            return old.addYears(100);
    }
    for (const QString& f : {fullYear, QStringLiteral("d.M.yyyy")}) {
        const QDate date = locale.toDate(entry, f);
        if (date.isValid())
            return date;
    }
    return {};
}

QTime TextToTime(const QString& text, const QLocale& locale) {
    const QString entry = text.trimmed();
    // The first format that fits wins. An entry without seconds, such as "14:05", gives 14:05:00.
    for (const QString& f :
         {DialogTimeFormat(locale), WithoutTimeZone(locale.timeFormat(QLocale::ShortFormat)),
          QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime time = locale.toTime(entry, f);
        if (time.isValid())
            return time;
    }
    return {};
}

TfDateTime::TfDateTime(TInstrumentLink link, QWidget* parent)
    : QDialog(parent), Link(std::move(link)) {
    setObjectName(QStringLiteral("fDateTime"));
    setWindowTitle(QStringLiteral("Datum a čas"));
    setFont(FormFont());
    setFixedSize(337, 147);

    lTrigger = AddLabel(this, QStringLiteral("Aktuální:"), 8, 8);
    QFont bold = lTrigger->font();
    bold.setBold(true);
    lTrigger->setFont(bold);
    lTrigger->adjustSize();
    lDateTime = new QLabel(this);
    lDateTime->setGeometry(75, 8, 245, lTrigger->height());
    Bevel4 = new QFrame(this);
    Bevel4->setFrameShape(QFrame::HLine);
    Bevel4->setFrameShadow(QFrame::Sunken);
    Bevel4->setGeometry(8, 27, 321, 2);

    lDate = AddLabel(this, QStringLiteral("Datum:"), 8, 43);
    eDate = new QLineEdit(this);
    eDate->setGeometry(72, 40, 121, 21);
    lTime = AddLabel(this, QStringLiteral("Čas:"), 8, 78);
    eTime = new QLineEdit(this);
    // A screen reader names each box after its label.
    lDate->setBuddy(eDate);
    lTime->setBuddy(eTime);
    eTime->setGeometry(72, 75, 121, 21);

    actSet = new QAction(QStringLiteral("Nastavit"), this);
    connect(actSet, &QAction::triggered, this, &TfDateTime::actSetExecute);
    actSync = new QAction(QStringLiteral("Synchronizovat s PC"), this);
    connect(actSync, &QAction::triggered, this, &TfDateTime::actSyncExecute);
    actClose = new QAction(QStringLiteral("Zavřít"), this);
    connect(actClose, &QAction::triggered, this, &TfDateTime::actCloseExecute);
    bSet = AddButton(this, actSet, QRect(216, 40, 113, 25));
    bSync = AddButton(this, actSync, QRect(216, 71, 113, 25));
    bClose = AddButton(this, actClose, QRect(254, 114, 75, 25));

    setTabOrder(eDate, eTime);
    setTabOrder(eTime, bSet);
    setTabOrder(bSet, bSync);
    setTabOrder(bSync, bClose);

    tGet = new QTimer(this);
    tGet->setInterval(250);
    connect(tGet, &QTimer::timeout, this, &TfDateTime::tGetTimer);
    tGet->start();
}

void TfDateTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window; refilling then would overwrite what the operator has typed.
    if (!event->spontaneous())
        FormShow();
}

void TfDateTime::FormShow() {
    // One reading serves both fields, so they cannot fall on different sides of midnight.
    const QDateTime now = CurrentDateTime();
    const QLocale locale = QLocale::system();
    eDate->setText(locale.toString(now.date(), QLocale::ShortFormat));
    eTime->setText(locale.toString(now.time(), DialogTimeFormat(locale)));
}

TfDateTime::~TfDateTime() {
    if (PollCancel)
        PollCancel->Cancel();
}

void TfDateTime::tGetTimer() {
    // A silent instrument keeps one poll waiting for its time-out: no second one piles up.
    if (!Link.PollInstrumentClock || PollRunning)
        return;
    PollRunning = true;
    PollCancel = std::make_shared<TCancelToken>();
    Link.PollInstrumentClock(this, PollCancel, [this](bool read, const std::string& text) {
        PollRunning = false;
        // An answer that does not parse, or a failure, shows nothing wrong: the last text stays,
        // and the next tick asks again.
        if (read)
            lDateTime->setText(FromCp1250(text));
    });
}

void TfDateTime::actSetExecute() {
    const QLocale locale = QLocale::system();
    const QDate date = TextToDate(eDate->text(), locale);
    if (!date.isValid() || date < QDate(ClockFirstYear, 1, 1) ||
        date > QDate(ClockLastYear, 12, 31)) {
        ShowError(FromCp1250(InvalidDateRefusal), this);
        eDate->setFocus();
        return;
    }
    const QTime time = TextToTime(eTime->text(), locale);
    if (!time.isValid()) {
        ShowError(FromCp1250(InvalidTimeRefusal), this);
        eTime->setFocus();
        return;
    }
    SetClock(
        ToDateTime(time), [date] { return ToDateTime(date); }, ClockSetFailedHeading);
}

void TfDateTime::actSyncExecute() {
    // The date is read after the time was acknowledged: should midnight pass meanwhile, the
    // instrument has already moved to the new day as well.
    SetClock(
        ToDateTime(CurrentDateTime().time()), [] { return ToDateTime(CurrentDateTime().date()); },
        ClockSyncFailedHeading);
}

void TfDateTime::SetClock(TDateTime time, std::function<TDateTime()> date,
                          const char* failedHeading) {
    // The poll pauses until both are acknowledged, so that its answers cannot interleave.
    auto pause = std::make_shared<TPollPause>(this);
    QPointer<TfDateTime> form(this);
    auto failed = [form, failedHeading](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            // Said even when the window has gone meanwhile.
            ShowError(FromCp1250(failedHeading) + FromCp1250(e.Message), form.data());
        }
    };
    // The date follows the time even when the window was closed meanwhile: the two belong together.
    Link.SetInstrumentTime(
        time, [setDate = Link.SetInstrumentDate, pause, date, failed](std::exception_ptr failure) {
            if (failure)
                return failed(failure);
            setDate(date(), [pause, failed](std::exception_ptr dateFailure) {
                if (dateFailure)
                    failed(dateFailure);
            });
        });
}

void TfDateTime::actCloseExecute() {
    accept();
}
