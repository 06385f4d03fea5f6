/*
 * Turns an image file picked on the computer into bytes with a content type and sends them to a
 * cash operation already posted. The attach button drives the path: a press starts attach, which
 * awaits cashPhotoPicker, which runs the current chooser and then readCashPhoto, and just a photo
 * that passes goes on to the upload. The chooser is one setting shared by the whole process.
 * Widgets can vanish during a wait, so guarded pointers are checked before they are used again.
 */
#include "till/ui/till_desk/cash_photo.h"

#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace tolvu {

using namespace kaldro;

namespace {

// Goes by the name alone, in either case: "scan.PNG" gives image/png, while .bmp, .gif or no
// ending at all gives image/jpeg.
QByteArray contentTypeOf(const QString &path) {
    const QString name = path.toLower();
    if (name.endsWith(u".png")) return QByteArrayLiteral("image/png");
    if (name.endsWith(u".webp")) return QByteArrayLiteral("image/webp");
    return QByteArrayLiteral("image/jpeg");
}

QCoro::Task<std::optional<QString>> fileDialog(QWidget *screen) {
    const Strings &s = Strings::of();
    // a window-modal dialog awaited by its signal: no nested event loop
    QPointer<QFileDialog> dialog = new QFileDialog(screen ? screen->window() : nullptr, s.attachPhoto());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(s.photoFilter() + QStringLiteral(" (*.bmp *.gif *.jpeg *.jpg *.png *.webp)"));
    dialog->open();
    // finished comes on a choice and on a cancel alike
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The pointer is tested first, since the dialog deletes itself on close and can also go with
    // its parent window.
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

CashPhotoChooser &chooser() {
    static CashPhotoChooser current = fileDialog;
    return current;
}

}  // namespace

CashPhotoRead readCashPhoto(const QString &path) {
    const Strings &s = Strings::of();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, s.photoUnreadable()};
    // the bytes go up as they are (the server judges them); only their size is asked first
    if (file.size() > kCashPhotoMaxBytes) return {std::nullopt, s.photoTooBig()};
    // the file may have grown since its size was asked
    QByteArray bytes = file.read(kCashPhotoMaxBytes + 1);
    // One byte over the limit is asked for so that growth shows: 20971520 bytes pass, 20971521 are
    // too many.
    if (bytes.size() > kCashPhotoMaxBytes) return {std::nullopt, s.photoTooBig()};
    return {CashPhoto{std::move(bytes), contentTypeOf(path)}, std::nullopt};
}

// An empty function puts the platform's dialog back.
void setCashPhotoChooser(CashPhotoChooser chooser_) { chooser() = chooser_ ? std::move(chooser_) : fileDialog; }

QCoro::Task<std::optional<CashPhoto>> cashPhotoPicker(QWidget *screen) {
    const QPointer<QWidget> asked(screen);
    // A copy, so that replacing the chooser during the wait cannot destroy the one still running.
    const CashPhotoChooser choose = chooser();
    const std::optional<QString> path = co_await choose(screen);
    if (!path) co_return std::nullopt;
    CashPhotoRead read = readCashPhoto(*path);
    if (read.refusal) {
        // The caller gets nothing for a refused file, just as for a cancel; the message needs the
        // asking widget to be still there.
        if (asked) showError(asked, std::make_exception_ptr(UserTextError(*read.refusal)));
        co_return std::nullopt;
    }
    co_return std::move(read.photo);
}

// ---- the attach button ----

AttachCashPhotoButton::AttachCashPhotoButton(PosController *controller, CashOperation operation,
                                             std::function<void(CashOperation)> onAttached, QWidget *parent)
    : KaldroButton(Strings::of().attachPhoto(), KaldroButtonKind::secondary, parent),
      controller_(controller),
      operationId_(operation.id),
      onAttached_(std::move(onAttached)) {
    setIcon(KaldroIcon::add());
    setMinimumHeight(48);
    addKey(this, QStringLiteral("attachCashPhoto"));
    sync();
}

void AttachCashPhotoButton::sync() {
    setOnPressed(uploading_ ? std::function<void()>() : [this] { fireAndForget(attach()); });
}

QCoro::Task<void> AttachCashPhotoButton::attach() {
    if (uploading_ || !controller_) co_return;
    const QPointer<AttachCashPhotoButton> self(this);
    // Set before the first wait, so a second press during the file choice is turned away above.
    // Each later return with the button still alive clears it first.
    uploading_ = true;
    sync();
    const std::optional<CashPhoto> photo = co_await cashPhotoPicker(this);
    if (!self) co_return;
    if (!photo || !controller_) {
        uploading_ = false;
        sync();
        co_return;
    }
    const std::optional<CashOperation> updated =
        co_await guard(this, controller_->cash().attachCashPhoto(operationId_, photo->bytes, photo->contentType));
    if (!self) co_return;
    uploading_ = false;
    sync();
    if (!updated) co_return;
    showInfo(this, Strings::of().photoAttached());
    if (onAttached_) onAttached_(*updated);
}

}  // namespace tolvu
