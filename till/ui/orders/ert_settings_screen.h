#pragma once
// The branch's ready-time settings, to read only: how the kitchen works, whether an assembler
// hands orders out, when the business day closes, the minute settings of the ready-time
// estimate and the cooking norm of each product variant. Administrators change them elsewhere.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

namespace kaldro {
class KaldroCircularProgress;
class KaldroText;
}  // namespace kaldro

class QScrollArea;

namespace tolvu {

class PosController;
class PreordersArea;
class TwoColumnsLayout;

// A setting's value as the server sent it: a text unchanged, a number in its decimal form.
QString settingValueText(const QJsonValue &value);

// A label and its value: side by side (three fifths to two) from 520 wide, else stacked.
class ErtRow : public QWidget {
    Q_OBJECT
public:
    ErtRow(const QString &key, const QString &label, const QString &value, QWidget *parent = nullptr);
    bool sideBySide() const;
    QString value() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    kaldro::KaldroText *label_;
    kaldro::KaldroText *value_;
    TwoColumnsLayout *layout_;
};

class ErtSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ErtSettingsScreen(PosController &controller, QWidget *parent = nullptr);

    // The three documents one after the other; all three or nothing is taken.
    QCoro::Task<void> load();
    QWidget *pageAction();
    bool loaded() const { return loaded_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    QWidget *content() const;

    PosController &controller_;
    PreordersArea &area_;
    bool started_ = false;
    bool loaded_ = false;
    kaldro::KaldroCircularProgress *progress_;
    QScrollArea *scroll_;
};

QCoro::Task<void> openErtSettingsPage(QWidget *screen, PosController &controller);

}  // namespace tolvu
