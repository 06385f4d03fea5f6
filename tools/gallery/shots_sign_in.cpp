// Pictures of the administrator's sign-in: every step of the sign-in screen, the code field,
// the enrolment views and the second-factor page.

#include "tools/gallery/gallery.h"

#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_code_field.h"
#include "ui_kit/widgets/kaldro_input.h"
#include "ui_kit/widgets/kaldro_second_factor.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

const kaldro::KaldroTotpSetup kSetup{
    QStringLiteral("otpauth://totp/Tolvu:%2B77071234567?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Tolvu"),
    QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"), QStringLiteral("+7 707 123 45 67")};
const QStringList kCodes{"4F7K-2M9Q", "8HZP-6W3T", "C2RX-9N4B", "Q7DM-3K8V", "X5TJ-7P2H",
                         "M9BW-4R6C", "H3NQ-8Z5K", "V6PC-2T7X", "K8RZ-5M3D", "T4WH-9Q2N"};

QWidget *padded(QWidget *window, QWidget *content) {
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(40, 40, 40, 40);
    auto *column = new QWidget;
    column->setFixedWidth(std::min(440, window->width() - 80));
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content);
    inner->addStretch();
    box->addWidget(column, 0, Qt::AlignHCenter);
    return content;
}

QCoro::Task<QJsonValue> answer(QJsonValue value) { co_return value; }
QCoro::Task<QJsonValue> refuse() {
    throw std::runtime_error("refused");
    co_return QJsonValue();
}

// A second-factor link that answers at once: the status given, the setup and codes above.
kaldro::KaldroCoreSecondFactor instantCore(QJsonObject status, bool failActions = false) {
    return kaldro::KaldroCoreSecondFactor(
        [status](QString, std::optional<QUrlQuery>) { return answer(status); },
        [failActions](QString path, QJsonObject) {
            if (failActions) return refuse();
            if (path.endsWith(u"/setup"))
                return answer(QJsonObject{{"otpauthUri", kSetup.otpauthUri}, {"key", kSetup.key},
                                          {"account", kSetup.account}});
            if (path.endsWith(u"/confirm")) return answer(QJsonObject{{"backupCodes", QJsonArray::fromStringList(kCodes)}});
            return answer(QJsonObject());
        },
        [](std::exception_ptr) { return kaldro::KaldroStrings::of().noConnection(); });
}

void press(QWidget *root, const QString &key) {
    if (QWidget *w = kaldro::findByKeyIn(root, key)) QTest::mouseClick(w, Qt::LeftButton);
}

QWidget *page(QWidget *window, kaldro::KaldroCoreSecondFactor core) {
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *p = new kaldro::KaldroSecondFactorPage(std::move(core));
    box->addWidget(p);
    return p;
}

GALLERY_SHOT({.name = "signIn/code-field",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QWidget;
                      auto *box = new QVBoxLayout(column);
                      box->setSpacing(32);
                      auto *app = new kaldro::KaldroCodeField;
                      app->setAllowBackup(true);
                      box->addWidget(app);
                      auto *failed = new kaldro::KaldroCodeField;
                      failed->setAllowBackup(true);
                      failed->setError(kaldro::KaldroStrings::of().wrongPhoneOrPassword());
                      box->addWidget(failed);
                      auto *backup = new kaldro::KaldroCodeField;
                      backup->setAllowBackup(true);
                      box->addWidget(backup);
                      padded(window, column);
                      QTimer::singleShot(0, window, [app, backup] {
                          QTest::keyClicks(kaldro::findByKeyIn(app, "totpCode"), "1234");
                          press(backup, "switchCodeKind");
                          QTest::keyClicks(kaldro::findByKeyIn(backup, "backupCode"), "4F7K-2M9Q");
                      });
                  },
              .widthMatters = false});

GALLERY_SHOT({.name = "signIn/totp-setup",
              .build = [](QWidget *window, const ShotForm &) { padded(window, new kaldro::KaldroTotpSetupView(kSetup)); },
              .widthMatters = false});

GALLERY_SHOT({.name = "signIn/backup-codes",
              .build = [](QWidget *window, const ShotForm &) { padded(window, new kaldro::KaldroBackupCodesView(kCodes)); },
              .widthMatters = false});

GALLERY_SHOT({.name = "secondFactor/off",
              .build = [](QWidget *window, const ShotForm &) { page(window, instantCore({{"enabled", false}})); }});

GALLERY_SHOT({.name = "secondFactor/on-required",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      page(window, instantCore({{"enabled", true}, {"required", true}, {"backupCodesLeft", 7}}));
                  }});

GALLERY_SHOT({.name = "secondFactor/unavailable",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      page(window, instantCore({{"enabled", false}, {"available", false}}));
                  }});

GALLERY_SHOT({.name = "secondFactor/setup",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      QWidget *p = page(window, instantCore({{"enabled", false}}));
                      QTimer::singleShot(0, p, [p] { press(p, "turnOnSecondFactor"); });
                  }});

GALLERY_SHOT({.name = "secondFactor/codes",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      QWidget *p = page(window, instantCore({{"enabled", false}}));
                      QTimer::singleShot(0, p, [p] {
                          press(p, "turnOnSecondFactor");
                          QTimer::singleShot(0, p, [p] {
                              QTest::keyClicks(kaldro::findByKeyIn(p, "totpCode"), "123456");
                          });
                      });
                  }});

GALLERY_SHOT({.name = "secondFactor/turn-off-failed",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      QWidget *p = page(window, instantCore({{"enabled", true}, {"backupCodesLeft", 9}}, true));
                      QTimer::singleShot(0, p, [p] {
                          press(p, "turnOffSecondFactor");
                          QTest::keyClicks(kaldro::findByKeyIn(p, "offPassword"), "secret");
                          QTest::keyClicks(kaldro::findByKeyIn(p, "offCode"), "123456");
                          press(p, "confirmTurnOff");
                      });
                  }});

}  // namespace
}  // namespace tolvu::gallery
