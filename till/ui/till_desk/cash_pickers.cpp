/*
 * Lets the cashier search employees or suppliers by name and closes the dialog with the chosen
 * record. The base picker builds the field, the status line and the list and runs the search; each
 * kind supplies ask, which calls the server and fills the rows. Build has to run from the concrete
 * constructor, because the search it starts reaches the virtual ask. A change of text does not
 * cancel the searches in flight, so several can share the rows and the answer flags. The chosen
 * record leaves through the route's pop and comes back from the awaiting entry functions.
 */
#include "till/ui/till_desk/cash_pickers.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/payments/payment_dialog.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

CounterpartyPicker::CounterpartyPicker(KaldroRoute *route, PosController *controller, const QString &title,
                                       const QString &label, const QString &key)
    : route_(route), controller_(controller), title_(title), label_(label), key_(key) {}

// A closing route counts as gone even while its widgets still exist, so a late answer leaves the
// rows alone and a second press cannot pop the route again.
bool CounterpartyPicker::shown() const { return route_ && !route_->isClosing(); }

QString CounterpartyPicker::searchText() const { return field_->edit()->text(); }

// The extra widget goes under the list and is null for employees. The search field does not exist
// before this runs, so searchText needs it done first.
void CounterpartyPicker::build(QWidget *extra) {
    auto *body = new QWidget;
    field_ = new TillField(label_, key_);
    field_->box()->setLeadingIcon(icons::search(), [](const KaldroTheme &t) { return t.neutrals.secondary; });
    connect(field_->edit(), &QLineEdit::textChanged, this, [this] { fireAndForget(search()); });

    status_ = plainText(QString(), bodyStyle(14, 400, mutedInk));
    progress_ = new KaldroCircularProgress;

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(int(kListHeight));
    rows_ = new QWidget;
    rows_->setAutoFillBackground(false);
    // The stretch stays the last item: it keeps a short list at the top, and new rows go in before
    // it.
    rowList_ = Column{.spacing = 8, .items = {Stretch{1}}}.attachTo(rows_);
    scroll->setWidget(rows_);
    scroll_ = scroll;
    Column{.spacing = 12,
           .items = {field_, status_, Cell{.item = progress_, .align = Qt::AlignHCenter},
                     Cell{.item = scroll, .stretch = 1}, extra}}
        .attachTo(body);

    auto *cancel = new KaldroButton(Strings::of().common().cancel(), KaldroButtonKind::secondary);
    cancel->setExpand(true);
    addKey(cancel, QStringLiteral("pickerCancel"));
    cancel->setOnPressed([this] {
        if (shown()) route_->pop();
    });
    auto *frame = new KaldroDialogFrame({.title = title_, .body = body, .footer = new KaldroButtonRow({cancel})});
    holdFrame(this, frame);
    if (route_) route_->setInitialFocus(field_->edit());
    // Nothing is answered yet, so this shows the progress circle; the search below then asks with
    // an empty text, before the cashier has typed.
    sync();
    fireAndForget(search());
}

void CounterpartyPicker::clearRows() {
    // Stops at one item, the closing stretch. Taking an item out of the layout does not delete its
    // widget, so both are deleted here.
    while (rowList_->count() > 1) {
        QLayoutItem *item = rowList_->takeAt(0);
        delete item->widget();
        delete item;
    }
}

void CounterpartyPicker::sync() {
    const Strings &s = Strings::of();
    // The circle belongs to the first wait: answered_ never goes back to false, so later searches
    // leave the old rows up until their answer comes.
    progress_->setVisible(!answered_ && !error_);
    if (error_) {
        status_->setText(errorMessage(error_, s));
    } else {
        status_->setText(s.nobodyFound());
    }
    status_->setVisible(error_ || (answered_ && empty_));
    scroll_->setVisible(!error_ && answered_ && !empty_);
}

QCoro::Task<void> CounterpartyPicker::search() {
    if (!controller_) co_return;
    const QPointer<CounterpartyPicker> self(this);
    std::exception_ptr failure;
    bool empty = false;
    try {
        empty = co_await ask(searchText());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    // Null after a good answer, which clears an earlier error. After a failure answered_ and
    // empty_ keep their last values, and the error hides the rows.
    error_ = failure;
    if (!failure) {
        answered_ = true;
        empty_ = empty;
    }
    sync();
    // the list is as tall as its rows, up to its cap; beyond that it scrolls
    rows_->adjustSize();
    // Rows 150 high give a minimum of 150; rows 900 high give 360.
    scroll_->setMinimumHeight(std::min(rows_->sizeHint().height(), int(kListHeight)));
}

// ---- employees ----

EmployeePicker::EmployeePicker(KaldroRoute *route, PosController *controller, std::optional<QString> title)
    : CounterpartyPicker(route, controller, title.value_or(Strings::of().onSalary()), Strings::of().employeeName(),
                         QStringLiteral("employeeSearch")) {
    build(nullptr);
}

QCoro::Task<bool> EmployeePicker::ask(QString text) {
    const QPointer<EmployeePicker> self(this);
    const QList<TillEmployee> found = co_await controller_->cash().tillEmployees(text);
    if (!self || !shown()) co_return found.isEmpty();
    // The old rows go after the answer has come, and no wait lies between clearing and filling, so
    // overlapping searches cannot mix their rows.
    clearRows();
    for (const TillEmployee &employee : found) {
        auto *row = new KaldroOptionCard({.title = employee.fullName, .text = employee.position.value_or(QString())},
                                         [this, employee] {
                                             if (shown()) route_->pop(employee);
                                         });
        addKey(row, QStringLiteral("employee-") + employee.id);
        // The place just before the stretch, which keeps the order of the answer: with two rows
        // and the stretch the count is 3, and the next row goes in at 2.
        rowList_->insertWidget(rowList_->count() - 1, row);
    }
    co_return found.isEmpty();
}

// ---- suppliers ----

SupplierPicker::SupplierPicker(KaldroRoute *route, PosController *controller, bool allowNew)
    : CounterpartyPicker(route, controller, Strings::of().supplier(), Strings::of().supplierName(),
                         QStringLiteral("supplierSearch")) {
    QWidget *tile = nullptr;
    if (allowNew) {
        const Strings &s = Strings::of();
        auto *fresh = new KaldroOptionCard({.title = s.spNewSupplier(), .text = s.spNewSupplierHint()}, [this] {
            // A new supplier leaves with an empty id. The text is read at the press, so it is the
            // latest typing that becomes the name.
            if (shown()) route_->pop(TillSupplier{QString(), searchText().trimmed()});
        });
        addKey(fresh, QStringLiteral("newSupplier"));
        tile = fresh;
    }
    // Comes last because build lays the tile out and starts the first search.
    build(tile);
}

QCoro::Task<bool> SupplierPicker::ask(QString text) {
    const QPointer<SupplierPicker> self(this);
    const QList<TillSupplier> found = co_await controller_->cash().tillSuppliers(text);
    if (!self || !shown()) co_return found.isEmpty();
    clearRows();
    for (const TillSupplier &supplier : found) {
        auto *row = new KaldroOptionCard({.title = supplier.name}, [this, supplier] {
            if (shown()) route_->pop(supplier);
        });
        addKey(row, QStringLiteral("supplier-") + supplier.id);
        rowList_->insertWidget(rowList_->count() - 1, row);
    }
    co_return found.isEmpty();
}

// ---- entries ----

QCoro::Task<std::optional<TillEmployee>> pickEmployee(QWidget *screen, PosController *controller,
                                                      std::optional<QString> title) {
    RouteBuilder builder = [controller, title](KaldroRoute *route) -> QWidget * {
        return new EmployeePicker(route, controller, title);
    };
    co_return co_await showKaldroDialog<TillEmployee>(screen, std::move(builder), true, CounterpartyPicker::kMaxWidth);
}

QCoro::Task<std::optional<TillSupplier>> pickSupplier(QWidget *screen, PosController *controller, bool allowNew) {
    RouteBuilder builder = [controller, allowNew](KaldroRoute *route) -> QWidget * {
        return new SupplierPicker(route, controller, allowNew);
    };
    co_return co_await showKaldroDialog<TillSupplier>(screen, std::move(builder), true, CounterpartyPicker::kMaxWidth);
}

namespace {

// Default arguments are not part of a function's type, so this wrapper gives the payment dialog a
// function of two arguments and leaves the title at its default.
QCoro::Task<std::optional<TillEmployee>> payrollPick(QWidget *screen, PosController *controller) {
    co_return co_await pickEmployee(screen, controller);
}

}  // namespace

void installPayrollPicker() { PaymentDialog::setEmployeePicker(payrollPick); }

}  // namespace tolvu
