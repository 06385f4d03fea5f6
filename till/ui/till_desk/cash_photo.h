#pragma once
// The photo of a cash document: how the till gets an image file from the computer, and the
// button that attaches one to an operation already posted. A file above 20 MB is refused before
// it is read.

#include "till/models/till_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "ui_kit/widgets/kaldro_button.h"

namespace tolvu {

class PosController;

struct CashPhoto {
    QByteArray bytes;
    QByteArray contentType;  // "image/png", "image/webp" or "image/jpeg"
};

// A file read as a photo, or the cashier's text of why it cannot be one.
struct CashPhotoRead {
    std::optional<CashPhoto> photo;
    std::optional<QString> refusal;
};

inline constexpr qint64 kCashPhotoMaxBytes = 20LL * 1024 * 1024;

// The content type by the file's ending; the size is checked first.
CashPhotoRead readCashPhoto(const QString &path);

// Asks the computer for one image file; nothing when none was chosen. The platform's file
// dialog by default; tests put their own in its place.
using CashPhotoChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *screen)>;
void setCashPhotoChooser(CashPhotoChooser chooser);

// The chosen file as a photo; a refused file is told with showError and gives nothing.
QCoro::Task<std::optional<CashPhoto>> cashPhotoPicker(QWidget *screen);

// Attaches a further photo to a posted operation; onAttached gets the operation as the server
// now has it.
class AttachCashPhotoButton : public kaldro::KaldroButton {
    Q_OBJECT
public:
    AttachCashPhotoButton(PosController *controller, CashOperation operation,
                          std::function<void(CashOperation)> onAttached, QWidget *parent = nullptr);
    bool uploading() const { return uploading_; }
    QCoro::Task<void> attach();

private:
    void sync();
    QPointer<PosController> controller_;
    QString operationId_;
    std::function<void(CashOperation)> onAttached_;
    bool uploading_ = false;
};

}  // namespace tolvu
