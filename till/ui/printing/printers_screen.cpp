/*
 * Lists printers and print agents on one page and runs the dialogs that change them. load()
 * fetches both lists and stores them together, then sync() fills the two row sets. edit() and
 * addAgent() wait for a dialog, send what it gave and load again, so the rows show only what was
 * fetched. A dialog hands back its value by popping it through its route. The screen's coroutines
 * test a guarded pointer after a wait before they use the screen again, since the page may have
 * been closed meanwhile.
 */
#include "till/ui/printing/printers_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_core.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/printing/print_parts.h"
#include "till/ui/printing/print_rules.h"
#include "till/ui/till_desk/till_components.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <memory>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

// Measures of the printer dialog. The width is the body's; showPrinterDialog() asks for 48 more,
// 468 in all.
struct PrinterDialogStyle {
    int width = 420;
    int gap = 16;
    int rowGap = 24;
};
constexpr PrinterDialogStyle kDialog{};


KaldroText *heading(std::function<QString(const Strings &)> say) {
    return new SayText(std::move(say), [](const ThemeData &d) { return d.type.titleMedium.withColor(d.kaldro.neutrals.ink); });
}

// printerOff() is appended with nothing in between, so that text has to bring its own separator.
QString printerTitle(const PrinterInfo &p, const Strings &s) {
    return p.name + kDot + s.printerPurpose(p.purpose) + (p.active ? QString() : s.printerOff());
}

// Gives the status, its detail after a colon when there is one, then the connection with the
// address, then the characters per line.
QString printerLine(const PrinterInfo &p, const Strings &s) {
    QString line = s.printerStatus(p.status);
    if (p.statusDetail) line += QStringLiteral(": ") + printerErrorText(*p.statusDetail, s);
    return line + kDot + s.printerConnection(p.connection) + u' ' + p.address + kDot + s.printerChars(int(p.paperWidth));
}

// The three flags together choose the state text; the time is added only for an agent that has
// been seen.
QString agentLine(const PrintAgentInfo &a, const Strings &s) {
    QString line = s.printAgentState(a.active, a.online, a.paired);
    if (a.lastSeenAt) line += s.agentSeenAt(hhmm(*a.lastSeenAt));
    return line;
}

// ---- the printer dialog ----

struct AddressLook {
    QString label;
    QString hint;
};

// Whatever is neither NETWORK nor USB gets the folder look, the same split that
// printerAddressValid() makes; a new kind of connection needs a branch in both.
AddressLook addressLook(const QString &connection, const Strings &s) {
    if (connection == u"NETWORK") return {s.printerAddressLabel(), QStringLiteral("192.168.1.50:9100")};
    if (connection == u"USB") return {s.usbDevice(), s.usbHint()};
    return {s.agentFolder(), QStringLiteral("C:\\Kaldro\\prints")};
}

// The value kept is the characters per line, not the millimetres: 80 mm paper is offered twice,
// with 42 and with 48.
QList<PickEntry> widthEntries(const Strings &s) {
    return {{qint64(32), s.paperMm(58, 32), QStringLiteral("width-32")},
            {qint64(42), s.paperMm(80, 42), QStringLiteral("width-42")},
            {qint64(48), s.paperMm(80, 48), QStringLiteral("width-48")}};
}

QList<PickEntry> copiesEntries() {
    QList<PickEntry> entries;
    for (qint64 n = 1; n <= 5; ++n) entries.append({n, QString::number(n), QStringLiteral("copies-") + QString::number(n)});
    return entries;
}

// An entry of the list for the value, when there is one; a value outside it is shown as the hint.
std::optional<QVariant> entryFor(const QList<PickEntry> &entries, const QVariant &value) {
    for (const PickEntry &e : entries)
        if (e.value == value) return value;
    return std::nullopt;
}

// Builds the dialog around one form that the callbacks share. Each field writes its own part of
// the form, and those that valid() depends on, the name, the address and the connection, also call
// revalidate(). The saved result leaves as a field list through the route.
QWidget *printerDialogContent(kaldro::KaldroRoute *route, const std::optional<PrinterInfo> &printer,
                              const QList<PrintAgentInfo> &agents) {
    const Strings &s = Strings::of();
    // The callbacks run long after this function returns, so they share ownership of the form and
    // it lives as long as the last of them.
    auto form = std::make_shared<PrinterForm>(PrinterForm::of(printer, s));
    const QPointer<kaldro::KaldroRoute> closes(route);

    auto *name = new DialogField({.key = QStringLiteral("printerName"), .label = s.name(), .maxLength = 100});
    name->setText(form->name);
    // The path limit of 260 also holds the longest network address the pattern takes: 253
    // characters of host, a colon and 5 digits make 259.
    auto *address = new DialogField({.key = QStringLiteral("printerAddress"), .maxLength = kPrinterPathMax});
    address->setText(form->address);
    auto *save = new KaldroButton(s.common().save(), KaldroButtonKind::main);
    kaldro::addKey(save, QStringLiteral("savePrinter"));

    // While the form is not valid the button is given an empty function, so a press has nothing to
    // run.
    const auto revalidate = [form, save, closes] {
        std::function<void()> take;
        if (form->valid())
            take = [form, closes] {
                // Tested again at the press, which also covers a change to the form that did not
                // go through revalidate(); the route may be gone by then too.
                if (closes && form->valid()) closes->pop(form->result());
            };
        save->setOnPressed(std::move(take));
    };
    const auto relabel = [form, address] {
        const AddressLook look = addressLook(form->connection, Strings::of());
        address->setLabel(look.label);
        address->line()->setPlaceholderText(look.hint);
    };
    // The save button is the context object: the connection ends with it, so revalidate() is not
    // called from here with a dead pointer.
    QObject::connect(name, &DialogField::textChanged, save, [form, revalidate](const QString &text) {
        form->name = text;
        revalidate();
    });
    QObject::connect(address, &DialogField::textChanged, save, [form, revalidate](const QString &text) {
        // Kept as typed, spaces included; trimming is left to valid() and result().
        form->address = text;
        revalidate();
    });

    // exactly one stays chosen: a tap on the chosen segment keeps it
    QList<FitSegmentedButton::Segment> purposes;
    for (const char *code : {"KITCHEN", "RECEIPT"})
        purposes.append({QString::fromLatin1(code), s.printerPurpose(QString::fromLatin1(code)),
                         QStringLiteral("purpose-") + QString::fromLatin1(code)});
    // The callback needs the button that is only made with it, so it gets an empty box that is
    // filled right after. The box holds a guarded pointer and owns nothing.
    auto purposeBox = std::make_shared<QPointer<FitSegmentedButton>>();
    auto *purpose = new FitSegmentedButton(purposes, {form->purpose}, [form, purposeBox](const QVariantList &chosen) {
        // An empty list leaves the form's value as it was, and setSelected() then puts that
        // segment back; of several values the last one counts.
        if (!chosen.isEmpty()) form->purpose = chosen.constLast().toString();
        if (*purposeBox) (*purposeBox)->setSelected({form->purpose});
    });
    *purposeBox = purpose;
    const QList<FitSegmentedButton::Segment> connections{
        {QStringLiteral("NETWORK"), s.connNetwork(), QStringLiteral("connection-NETWORK")},
        {QStringLiteral("USB"), QStringLiteral("USB"), QStringLiteral("connection-USB")},
        {QStringLiteral("FILE"), s.connFile(), QStringLiteral("connection-FILE")}};
    auto connectionBox = std::make_shared<QPointer<FitSegmentedButton>>();
    auto *connection = new FitSegmentedButton(
        connections, {form->connection}, [form, connectionBox, relabel, revalidate](const QVariantList &chosen) {
            // The form takes the new connection first, because both relabel() and revalidate()
            // read it from there.
            if (!chosen.isEmpty()) form->connection = chosen.constLast().toString();
            if (*connectionBox) (*connectionBox)->setSelected({form->connection});
            relabel();
            revalidate();
        });
    *connectionBox = connection;

    auto *width = new PickField(s.paperWidth(), QStringLiteral("paperWidth"),
                                [form](const QVariant &value) { form->paperWidth = value.toLongLong(); });
    // A stored width without an entry, say 40, is shown as the hint "40", and the form keeps 40
    // until an entry is picked. The copies below work the same way, with entries for 1 to 5.
    width->setEntries(widthEntries(s), entryFor(widthEntries(s), form->paperWidth), QString::number(form->paperWidth));
    auto *copies = new PickField(s.copies(), QStringLiteral("copies"),
                                 [form](const QVariant &value) { form->copies = value.toLongLong(); });
    copies->setEntries(copiesEntries(), entryFor(copiesEntries(), form->copies), QString::number(form->copies));

    // The empty id stands for any agent. The callback turns it into no value, and value_or() below
    // turns no value back into the empty id, so that this entry is found.
    QList<PickEntry> agentEntries{{QString(), s.anyAgent(), QStringLiteral("pickAgent-any")}};
    for (const PrintAgentInfo &a : agents)
        if (a.active) agentEntries.append({a.id, a.name, QStringLiteral("pickAgent-") + a.id});
    auto *agent = new PickField(s.agent(), QStringLiteral("printerAgent"), [form](const QVariant &value) {
        const QString id = value.toString();
        form->agentDeviceId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    // an agent that is not offered (switched off) shows no entry and stays unless another is picked
    agent->setEntries(agentEntries, entryFor(agentEntries, form->agentDeviceId.value_or(QString())));
    agent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *body = new QWidget;
    body->setFixedWidth(kDialog.width);
    // A new printer has no such switch, and the column gets a null item in its place. result()
    // follows the same flag and sends "active" only when changing.
    SwitchRow *active = nullptr;
    if (form->changing) {
        active = new SwitchRow(s.printerActive(), form->active, [form](bool on) { form->active = on; });
        active->setObjectName(QStringLiteral("printerActive"));
    }
    Column{
        .spacing = kDialog.gap,
        .items = {name, purpose, connection, address, wrappingRow({width, copies}, kDialog.rowGap, 8), agent, active}}
        .attachTo(body);
    // The texts were set before the signals were connected and callbacks run only on changes, so
    // the first label, hint and state of the save button are set here, once all the widgets exist.
    relabel();
    revalidate();
    route->setInitialFocus(name->editor());

    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("cancelPrinter"));
    auto *frame = new kaldro::KaldroDialogFrame({.title = form->changing ? s.printer() : s.newPrinter(),
                                                 .body = body,
                                                 .titleSize = 20,
                                                 .footer = new kaldro::KaldroButtonRow({cancel, save})});
    kaldro::addKey(frame, QStringLiteral("printerDialog"));
    return frame;
}

// ---- pairing an agent ----

QWidget *agentNameContent(kaldro::KaldroRoute *route) {
    const Strings &s = Strings::of();
    auto *name = new DialogField({.key = QStringLiteral("agentName"), .label = s.name(), .maxLength = 100});
    name->setText(s.defaultAgentName());
    auto *getCode = new KaldroButton(s.getCode(), KaldroButtonKind::main);
    kaldro::addKey(getCode, QStringLiteral("getCode"));
    const QPointer<kaldro::KaldroRoute> closes(route);
    // The name is popped trimmed and may be empty; addAgent() stops on an empty one.
    getCode->setOnPressed([closes, name] {
        if (closes) closes->pop(name->text().trimmed());
    });
    route->setInitialFocus(name->editor());
    auto *cancel = closingButton(route, s.common().cancel(), QStringLiteral("cancelAgent"));
    auto *frame = new kaldro::KaldroDialogFrame(
        {.title = s.pairAgent(), .body = name, .titleSize = 20, .footer = new kaldro::KaldroButtonRow({cancel, getCode})});
    kaldro::addKey(frame, QStringLiteral("pairAgentDialog"));
    return frame;
}

QWidget *pairingCodeContent(kaldro::KaldroRoute *route, const QString &code) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    auto *shown = plainText(pairingCodeText(code),
                            [](const ThemeData &d) { return d.type.displaySmall.withWeight(700).withColor(d.kaldro.neutrals.ink); },
                            QStringLiteral("pairingCode"));
    // The code can be selected and copied; a copy of a code longer than four characters includes
    // the hyphen that pairingCodeText() put in.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Column{.spacing = 12,
           .items = {shown, plainText(s.pairCodeHint(), bodyStyle(14, 400, mutedInk), QStringLiteral("pairCodeHint")),
                     monoText(s.pairCommand(), QStringLiteral("pairCommand"))}}
        .attachTo(body);
    auto *done = closingButton(route, s.common().done(), QStringLiteral("pairDone"));
    route->setInitialFocus(done);
    auto *frame = new kaldro::KaldroDialogFrame(
        {.title = s.pairCode(), .body = body, .titleSize = 20, .footer = new kaldro::KaldroButtonRow({done})});
    kaldro::addKey(frame, QStringLiteral("pairCodeDialog"));
    return frame;
}

}  // namespace

// The printer and the agents come by value, so the coroutine holds its own copies during the wait;
// a reference could outlive what it names. The builder copies them again for the same reason.
QCoro::Task<std::optional<PrintArea::PrinterFields>> showPrinterDialog(QWidget *screen, std::optional<PrinterInfo> printer,
                                                                       QList<PrintAgentInfo> agents) {
    kaldro::RouteBuilder builder = [printer, agents](kaldro::KaldroRoute *route) {
        return printerDialogContent(route, printer, agents);
    };
    // The type named here has to be the one that printerDialogContent() pops, which is that of
    // PrinterForm::result().
    co_return co_await kaldro::showKaldroDialog<PrintArea::PrinterFields>(screen, std::move(builder), true,
                                                                          kDialog.width + 48);
}

// Completes when the dialog is closed and gives no value back, so the caller can wait for it and
// then load again.
QCoro::Task<void> showPairingCode(QWidget *screen, QString code) {
    kaldro::RouteBuilder builder = [code](kaldro::KaldroRoute *route) { return pairingCodeContent(route, code); };
    co_await kaldro::openKaldroDialog(screen, std::move(builder));
}

// ---- rows kept by id ----

RowSet::RowSet(QWidget *parent) : QWidget(parent) { Column{.spacing = 2}.attachTo(this); }

// Matches rows to ids instead of building them anew. With rows a, b, c and the ids c, a, d, the
// rows c and a are kept, d is made and b is removed. The ids have to be distinct, since the map
// holds one row for each.
void RowSet::setRows(const QStringList &ids, const std::function<void(PrintRow *, qsizetype)> &fill) {
    // The cast relies on the constructor having attached a column, which is a box layout; another
    // kind of layout here would break it.
    auto *column = static_cast<QBoxLayout *>(layout());
    QMap<QString, PrintRow *> kept;
    for (const QString &id : ids) {
        // take() also removes the row from rows_, so what is left there after the loop is exactly
        // the rows whose ids are gone.
        PrintRow *row = rows_.take(id);
        if (!row) row = new PrintRow(this);
        kept.insert(id, row);
    }
    // Gone rows leave the layout first, so that the positions compared below count only the rows
    // that stay. deleteLater() waits for the event loop, so a row whose handler is still running
    // is not destroyed under it.
    for (PrintRow *gone : std::as_const(rows_)) {
        column->removeWidget(gone);
        gone->deleteLater();
    }
    rows_ = kept;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        PrintRow *row = rows_.value(ids[i]);
        // Positions before i are already right, so only a misplaced row moves. With a, c in the
        // layout and the ids c, a, d: c moves from 1 to 0, a is then at 1 and stays, and d, not
        // yet in the layout and so at -1, is inserted at 2.
        if (column->indexOf(row) != int(i)) {
            column->removeWidget(row);
            column->insertWidget(int(i), row);
        }
        fill(row, i);
        // A widget made under a parent that is already visible stays hidden until it is shown.
        row->show();
    }
}

// ---- the page ----

PrintersScreen::PrintersScreen(PrintArea &print, PosCore &core, QWidget *parent)
    : QWidget(parent), print_(print), core_(core) {
    setObjectName(QStringLiteral("printersScreen"));
    QPointer<PrintersScreen> self(this);
    // Without this right the connect button is not made, addAgent_ stays null and the add button
    // is hidden. sync() asks again for the taps on printer rows.
    const bool manage = core_.canManageDevices();

    progress_ = new kaldro::KaldroCircularProgress;
    list_ = new QWidget;
    auto *printersHead = heading([](const Strings &s) { return s.printers(); });
    noPrinters_ = new SayText([](const Strings &s) { return s.noPrinters(); }, bodyStyle(14, 400, mutedInk));
    noPrinters_->setObjectName(QStringLiteral("noPrinters"));
    printerRows_ = new RowSet;
    auto *agentsHead = heading([](const Strings &s) { return s.printAgents(); });
    addAgent_ = nullptr;
    if (manage) {
        auto *connect = new KaldroButton(Strings::of().connectAgent(), KaldroButtonKind::text);
        connect->setObjectName(QStringLiteral("addAgent"));
        connect->setIcon(printIcons::link());
        connect->setOnPressed([self] {
            if (self) fireAndForget(self->addAgent());
        });
        kaldro::followTexts(connect, [connect] { connect->setLabel(Strings::of().connectAgent()); });
        addAgent_ = connect;
    }
    auto *head = new QWidget;
    Row{.spacing = 6, .items = {agentsHead, Stretch{1}, addAgent_}}.attachTo(head);
    noAgents_ = new SayText([](const Strings &s) { return s.noAgents(); }, bodyStyle(14, 400, mutedInk));
    noAgents_->setObjectName(QStringLiteral("noAgents"));
    noAgents_->setWordWrap(true);
    agentRows_ = new RowSet;
    // The large bottom margin gives the last rows room to scroll up from under the add button,
    // which floats over the lower right corner.
    Column{.spacing = 8,
           .margins = {.left = 16, .top = 8, .right = 16, .bottom = 88},
           .items = {printersHead, noPrinters_, printerRows_, printDivider(), head, noAgents_, agentRows_, Stretch{1}}}
        .attachTo(list_);

    scroll_ = kaldro::kaldroScrollArea(new kaldro::KaldroFormWidth(list_));
    Column{
        .items = {Cell{.item = progress_, .stretch = 1, .align = Qt::AlignCenter}, Cell{.item = scroll_, .stretch = 1}}}
        .attachTo(this);

    // A direct child of the screen and in no layout, so placeAddButton() has to set its position
    // and size.
    addPrinter_ = new KaldroButton(Strings::of().printer(), KaldroButtonKind::main, this);
    addPrinter_->setObjectName(QStringLiteral("addPrinter"));
    addPrinter_->setIcon(kaldro::KaldroIcon::add());
    addPrinter_->setOnPressed([self] {
        if (self) fireAndForget(self->edit(std::nullopt));
    });
    addPrinter_->setVisible(manage);
    kaldro::followTexts(this, [this] { sync(); });
}

void PrintersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Done on each show, before the early return, while the load below is started only once.
    placeAddButton();
    if (started_) return;
    started_ = true;
    fireAndForget(load());
}

void PrintersScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Keeps the button 24 from the right and bottom edges: on a page of 800 by 600, a button of 120 by
// 40 goes to 656, 536. raise() keeps it above the scroll area, which covers the same corner.
void PrintersScreen::placeAddButton() {
    const QSize size = addPrinter_->sizeHint();
    addPrinter_->setGeometry(width() - size.width() - 24, height() - size.height() - 24, size.width(), size.height());
    addPrinter_->raise();
}

QCoro::Task<void> PrintersScreen::load() {
    QPointer<PrintersScreen> self(this);
    PrintArea *print = &print_;
    const std::optional<QList<PrinterInfo>> printers = co_await guard(this, print->printers());
    if (!self || !printers) co_return;
    const std::optional<QList<PrintAgentInfo>> agents = co_await guard(self.data(), print->printAgents());
    if (!self || !agents) co_return;
    // Stored only when both answers are there. If the second request fails, the former printers
    // stay as well, so the page does not mix a new list with an old one.
    self->printers_ = printers;
    self->agents_ = *agents;
    self->sync();
}

QWidget *PrintersScreen::pageAction() {
    QPointer<PrintersScreen> self(this);
    return iconButton(
        kaldro::KaldroIcon::refresh(), QStringLiteral("printersRefresh"), [] { return Strings::of().refreshAction(); },
        [self] {
            if (self) fireAndForget(self->load());
        });
}

void PrintersScreen::sync() {
    const Strings &s = Strings::of();
    const bool manage = core_.canManageDevices();
    addPrinter_->setLabel(s.printer());
    progress_->setVisible(!printers_);
    scroll_->setVisible(bool(printers_));
    // printers_ tells for both lists whether anything was loaded, since load() sets them together;
    // agents_ alone could not tell "none" from "not yet known".
    if (!printers_) return;
    const QList<PrinterInfo> printers = *printers_;
    noPrinters_->setVisible(printers.isEmpty());
    QStringList printerIds;
    for (const PrinterInfo &p : printers) printerIds.append(p.id);
    QPointer<PrintersScreen> self(this);
    // setRows() calls this function before it returns, so capturing locals by reference holds. The
    // tap handler stays with the row and therefore takes its own copies of self and p.
    printerRows_->setRows(printerIds, [&](PrintRow *row, qsizetype i) {
        const PrinterInfo p = printers[i];
        row->setObjectName(QStringLiteral("printer-") + p.id);
        const QString status = p.status;
        // A printer that is switched off gets the neutral ink whatever its status; the subtitle
        // still names the status.
        row->setIcon(icons::print(), p.active ? printStatusInk(status)
                                              : Ink([](const kaldro::KaldroTheme &t) { return t.neutrals.strongLine; }));
        row->setTitle(printerTitle(p, s));
        row->setSubtitle(printerLine(p, s));
        // Rows are reused, so without the right the handler is cleared explicitly; a row could
        // otherwise keep one from an earlier sync().
        if (manage)
            row->setOnTap([self, p] {
                if (self) fireAndForget(self->edit(p));
            });
        else
            row->setOnTap({});
    });
    noAgents_->setVisible(agents_.isEmpty());
    QStringList agentIds;
    for (const PrintAgentInfo &a : agents_) agentIds.append(a.id);
    const QList<PrintAgentInfo> agents = agents_;
    agentRows_->setRows(agentIds, [&](PrintRow *row, qsizetype i) {
        const PrintAgentInfo &a = agents[i];
        row->setObjectName(QStringLiteral("agent-") + a.id);
        // The icon goes by online alone; whether the agent is active or paired is told by the
        // subtitle.
        if (a.online)
            row->setIcon(printIcons::cloudDone(), [](const kaldro::KaldroTheme &t) {
                return t.isDark() ? t.palette.darkAccent : t.palette.color;
            });
        else
            row->setIcon(kaldro::KaldroIcon::cloudOff(), [](const kaldro::KaldroTheme &t) { return t.problem.foreground; });
        row->setTitle(a.name);
        row->setSubtitle(agentLine(a, s));
    });
}

QCoro::Task<void> PrintersScreen::edit(std::optional<PrinterInfo> printer) {
    QPointer<PrintersScreen> self(this);
    PrintArea *print = &print_;
    // The dialog gets the agents as last loaded, and a load that ends while it is open does not
    // change its choices.
    const std::optional<PrintArea::PrinterFields> fields = co_await showPrinterDialog(this, printer, agents_);
    if (!fields || !self) co_return;
    // one co_await per statement: the compiler mishandles a temporary awaited in either arm of ?:
    std::optional<PrinterInfo> saved;
    if (printer)
        saved = co_await guard(self.data(), print->updatePrinter(*printer, *fields));
    else
        saved = co_await guard(self.data(), print->createPrinter(*fields));
    // The dialog has closed by now. With no saved printer there is nothing to load and the page
    // stays as it was.
    if (saved && self) co_await self->load();
}

QCoro::Task<void> PrintersScreen::addAgent() {
    QPointer<PrintersScreen> self(this);
    PrintArea *print = &print_;
    kaldro::RouteBuilder ask = [](kaldro::KaldroRoute *route) { return agentNameContent(route); };
    const std::optional<QString> name = co_await kaldro::showKaldroDialog<QString>(this, std::move(ask));
    // Ends here when the dialog gave no name, the name was only spaces or the page is gone, so
    // nothing is registered.
    if (!name || name->isEmpty() || !self) co_return;
    const std::optional<QString> code = co_await guard(self.data(), print->registerPrintAgent(*name));
    if (!code || !self) co_return;
    // Waits until the code is put away before loading, so the list shows the new agent in the
    // state it has by then.
    co_await showPairingCode(self.data(), *code);
    if (self) co_await self->load();
}

// Not a coroutine itself: it passes on the task of openPrintPage(), and the title is read at the
// call.
QCoro::Task<void> openPrintersPage(QWidget *screen, PrintArea &print, PosCore &core) {
    return openPrintPage<PrintersScreen>(screen, Strings::of().printersAndAgents(), print, core);
}

}  // namespace tolvu
