/*
 * Shows what is known of a guest as a notice with a title and up to two note texts, and opens a
 * dialog with all the notes and a field for a new one. The notice loads its answer through the
 * controller's lookups, again after each change they signal, and stores it, so that a change of
 * texts redraws it without another load. Both widgets run their calls as coroutines and test a
 * QPointer to themselves after each wait, since they may be deleted meanwhile. The dialog works on
 * a copy of the notes taken when it opens; once it closes, the notice asks again.
 */
#include "till/ui/payments/guest_notes_notice.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonDocument>

namespace tolvu {

using namespace kaldro;

namespace {

constexpr double kNotesWidth = 480 + 48;
const QString kSeparator = QStringLiteral(" · ");

KaldroIcon stickyNote() {
    return KaldroIcon::fromPath(
        "M19 3H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h10l6-6V5c0-1.1-.9-2-2-2zM5 5h14v9h-5v5H5V5zm9 14v-3.5h3.5L14 19z"
        "M7 8h10v2H7zm0 3h6v2H7z");
}

// A missing key, or a value that is not a whole number, counts as 0, so callers need no check of
// their own.
int count(const QJsonObject &answer, const char *key) { return answer.value(QLatin1StringView(key)).toInt(); }

// Gives any JSON value a printable form instead of dropping what is not a string: null and
// undefined become empty, an object or array becomes compact JSON, and the number 5 becomes "5".
QString textForm(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isNull() || value.isUndefined()) return QString();
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

}  // namespace

// ---- the notice ----

QString GuestNotesNotice::title(const QJsonObject &answer, const Strings &texts) {
    // A count of zero adds no part, so with noShowCount 2 and complaintCount 0 the title is the
    // first text alone, without a separator. With both at zero the general title stands in.
    QStringList parts;
    if (const int noShows = count(answer, "noShowCount"); noShows > 0) parts.append(texts.notPickedUp(noShows));
    if (const int complaints = count(answer, "complaintCount"); complaints > 0)
        parts.append(texts.complaints(complaints));
    return parts.isEmpty() ? texts.guestNotes() : parts.join(kSeparator);
}

std::optional<QString> GuestNotesNotice::text(const QJsonObject &answer) {
    // Takes the first two entries of kind NOTE in the order of the answer, one per line. Entries
    // of other kinds are passed over and do not use up one of the two places.
    QStringList notes;
    for (const QJsonValue &entry : answer.value(u"notes").toArray()) {
        const QJsonObject note = entry.toObject();
        if (note.value(u"kind").toString() != u"NOTE") continue;
        notes.append(textForm(note.value(u"text")));
        if (notes.size() == 2) break;
    }
    // No entry of kind NOTE gives no text at all rather than an empty one; the notice can still
    // appear with its title, because its visibility depends on the whole list.
    if (notes.isEmpty()) return std::nullopt;
    return notes.join(u'\n');
}

bool GuestNotesNotice::problem(const QJsonObject &answer) {
    return count(answer, "noShowCount") > 0 || count(answer, "complaintCount") > 0;
}

QString GuestNotesNotice::noteDate(const QString &createdAt) {
    // The conversion to local time can move the day: 2026-03-04T23:30:00Z reads as 05.03.2026 on a
    // till three hours ahead of UTC. Text that does not parse gives an empty string, which the
    // dialog takes as "leave the date out".
    const QDateTime at = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!at.isValid()) return QString();
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

GuestNotesNotice::GuestNotesNotice(PosController *controller, QString customerId, QWidget *parent)
    : QWidget(parent), controller_(controller), customerId_(std::move(customerId)) {
    addKey(this, QStringLiteral("notes-") + customerId_);
    // the notice goes in when the first answer comes
    kaldro::layouting::Column{.spacing = 6}.attachTo(this);
    // never taller than its lines need at its width
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Stays hidden until showAnswer gets an answer with at least one note.
    hide();
    // Without a controller nothing is connected, and the sync below ends at once in load.
    if (controller_) {
        connect(&controller_->lookups(), &LookupsArea::changed, this, &GuestNotesNotice::sync);
        // a failed load is asked again when the till next does something
        connect(controller_, &PosCore::sharedChanged, this, &GuestNotesNotice::sync);
    }
    connect(&kaldro::TextScope::instance(), &kaldro::TextScope::changed, this, [this] {
        if (answer_) showAnswer(*answer_);
    });
    sync();
}

// Returns before the answer is there; load finishes on its own, and several loads may be under way
// together.
void GuestNotesNotice::sync() { fireAndForget(load()); }

QCoro::Task<void> GuestNotesNotice::load() {
    if (!controller_) co_return;
    const QPointer<GuestNotesNotice> self(this);
    // Numbers the asks so that the latest one wins. If asks 1 and 2 are both out, asks_ is 2, and
    // the answer to ask 1 is dropped whenever it comes. After the wait self has to be tested
    // before asks_, which is a member of a widget that may be gone.
    const quint64 ask = ++asks_;
    const std::optional<QJsonObject> answer = co_await controller_->lookups().guestNotes(customerId_);
    // a failed load shows nothing new; an older ask answering late changes nothing
    if (!self || ask != asks_ || !answer) co_return;
    showAnswer(*answer);
}

// Serves both a fresh answer and the redraw of the stored one, so it must give the same result
// when called again with the same answer.
void GuestNotesNotice::showAnswer(const QJsonObject &answer) {
    answer_ = answer;
    const Strings &s = Strings::of();
    const bool isProblem = problem(answer);
    // The status is handed over when the notice is constructed, so going between problem and info
    // means building a new one. Otherwise the existing notice stays and only its texts are
    // replaced.
    if (notice_ && noticeProblem_ != isProblem) {
        // Deleting the widget also takes it out of the layout. The pointer must be cleared, as the
        // next block builds a notice only when there is none.
        delete notice_;
        notice_ = nullptr;
    }
    if (!notice_) {
        auto *all = new KaldroButton(s.allNotes(), KaldroButtonKind::row);
        all->setCompact(true);
        addKey(all, QStringLiteral("allGuestNotes"));
        all->setOnPressed([this] { fireAndForget(openNotes()); });
        notice_ = new KaldroNotice(isProblem ? KaldroStatus::problem : KaldroStatus::info, QString(), std::nullopt,
                                   stickyNote(), all);
        addKey(notice_, QStringLiteral("guestNotes"));
        noticeProblem_ = isProblem;
        layout()->addWidget(notice_);
    }
    // A notice that was kept still has the label it was built with, so the label is set again in
    // the current texts.
    if (auto *all = notice_->findChild<KaldroButton *>(QStringLiteral("allGuestNotes"))) all->setLabel(s.allNotes());
    notice_->setTitle(title(answer, s));
    notice_->setText(text(answer));
    // The list decides, not the counts: noShowCount 3 with an empty notes array keeps the notice
    // hidden.
    setVisible(!answer.value(u"notes").toArray().isEmpty());
}

int GuestNotesNotice::heightForWidth(int width) const { return notice_ ? notice_->heightForWidth(width) : 0; }

QSize GuestNotesNotice::sizeHint() const {
    // Before the first layout the width is 0, for which no useful height can be worked out, so the
    // notice's own preferred width is used until then.
    const int width = this->width() > 0 ? this->width() : (notice_ ? notice_->sizeHint().width() : 0);
    return {width, heightForWidth(width)};
}

void GuestNotesNotice::resizeEvent(QResizeEvent *event) {
    // The comparison of heights below keeps this from repeating: once the height fits the width,
    // no further layout is requested.
    QWidget::resizeEvent(event);
    // the hint follows the width: a layout that reads hints alone asks again
    if (notice_ && height() != heightForWidth(width())) updateGeometry();
}

// The dialog hangs on a stored answer, so without one nothing opens. The wait lasts until the
// dialog is gone, by which time this notice may be gone too.
QCoro::Task<void> GuestNotesNotice::openNotes() {
    if (!answer_) co_return;
    const QPointer<GuestNotesNotice> self(this);
    // named, not a temporary of the co_await expression, which this compiler may destroy twice
    const QJsonArray notes = answer_->value(u"notes").toArray();
    co_await GuestNotesDialog::show(this, controller_.data(), customerId_, notes);
    // by either road: a new note made the controller forget the guest's answer
    if (self) self->sync();
}

// ---- the notes dialog ----

QCoro::Task<void> GuestNotesDialog::show(QWidget *screen, PosController *controller, QString customerId,
                                         QJsonArray notes) {
    // Captures its own copies, so the builder does not depend on the lifetime of the caller's
    // strings and array.
    RouteBuilder builder = [controller, customerId, notes](KaldroRoute *route) {
        return new GuestNotesDialog(route, controller, customerId, notes);
    };
    co_await openKaldroDialog(screen, std::move(builder), true, kNotesWidth);
}

// The list of notes is fixed here. A saved note is not added to it; add closes the dialog instead,
// and the new note shows when the dialog is opened again with a newer answer.
GuestNotesDialog::GuestNotesDialog(KaldroRoute *route, PosController *controller, QString customerId,
                                   const QJsonArray &notes)
    : route_(route), controller_(controller), customerId_(std::move(customerId)) {
    const Strings &s = Strings::of();
    using namespace kaldro::layouting;
    auto *body = new QWidget;
    std::vector<Item> blocks;
    for (const QJsonValue &entry : notes) {
        const QJsonObject note = entry.toObject();
        auto *block = new QWidget;
        addKey(block, QStringLiteral("guestNote"));
        auto *text = new KaldroText(textForm(note.value(u"text")), [](const ThemeData &d) {
            TextStyle style = d.type.bodyMedium.withSize(14);
            style.height = 1.35;
            return style;
        });
        text->setWordWrap(true);
        const QString date = GuestNotesNotice::noteDate(note.value(u"createdAt").toString());
        // The author comes first and the date follows after the separator; a createdAt that cannot
        // be read leaves the author alone.
        QStringList byline{textForm(note.value(u"authorName"))};
        if (!date.isEmpty()) byline.append(date);
        auto *author = new KaldroText(byline.join(kSeparator), [](const ThemeData &d) {
            return d.type.bodySmall.withSize(12).withColor(d.kaldro.neutrals.muted);
        });
        author->setWordWrap(true);
        Column{.spacing = 2, .items = {text, author}}.attachTo(block);
        blocks.push_back(block);
    }
    note_ = new DialogField({.key = QStringLiteral("newGuestNote"),
                             .label = s.newNote(),
                             .maxLength = kNoteMax,
                             .counter = true,
                             .maxLines = 4});
    connect(note_, &DialogField::textChanged, this, [this] { sync(); });
    blocks.push_back(note_);
    Column{.spacing = 14, .items = blocks}.attachTo(body);

    auto *close = closingButton(route, s.common().close(), QStringLiteral("closeGuestNotes"));
    add_ = new KaldroButton(s.add(), KaldroButtonKind::main);
    addKey(add_, QStringLiteral("saveNewGuestNote"));
    auto *frame = new KaldroDialogFrame(
        {.title = s.guestNotes(), .body = body, .titleSize = 20, .footer = new KaldroButtonRow({close, add_}, {}, 360)});
    holdFrame(this, frame);
    if (route) route->setInitialFocus(note_->editor());
    // The field starts empty, so this first call leaves the add button without a handler until
    // something is typed.
    sync();
}

// Has to run after each change of the text or of adding_, because the button's handler is chosen
// here and not when it is pressed. Spaces alone count as empty.
void GuestNotesDialog::sync() {
    add_->setOnPressed(!adding_ && !note_->text().trimmed().isEmpty()
                           ? std::function<void()>([this] { fireAndForget(add()); })
                           : std::function<void()>());
}

QCoro::Task<void> GuestNotesDialog::add() {
    const QString text = note_->text().trimmed();
    // Checked again here, as add is public and can be called without the button.
    if (adding_ || text.isEmpty() || !controller_) co_return;
    const QPointer<GuestNotesDialog> self(this);
    // Set before the first wait, so a second call made while the note is being saved returns
    // without sending it twice.
    adding_ = true;
    sync();
    const std::optional<QJsonObject> added = co_await guard(this, controller_->lookups().addGuestNote(customerId_, text));
    if (!self) co_return;
    adding_ = false;
    // on a failure guard has shown it; the text stays
    if (added && route_) {
        route_->pop();
        co_return;
    }
    sync();
}

}  // namespace tolvu
