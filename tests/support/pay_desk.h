#pragma once
// A till signed in to branch r-1 with a window on screen and the server's side of order o-1
// for the payment and approval dialogs: the order as the server holds it, re-read on every
// GET; payments recorded by POST, taking the amount off what is due (a type listed in
// `pendingTypes` is held as pending until confirmed or failed).

#include "tests/support/fake_core.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tolvu::test {

struct PayDesk {
    // types: the "types" of the branch's payment methods; controllers' periods divided by 1000
    // (the approval poll ticks every 3 ms).
    explicit PayDesk(QJsonArray types, Money due, QSize size = QSize(1280, 760));
    ~PayDesk();

    PosController &pos() { return *till.controller; }
    int payments() const { return int(till.core.requestsTo("POST", at("/orders/o-1/payments")).size()); }
    QList<QJsonObject> paymentBodies() const;
    int orderReads() const { return int(till.core.requestsTo("GET", at("/orders/o-1")).size()); }
    // The order's payment state as the server gives it.
    void setAmounts(Money due, Money pending = Money::zero, Money paid = Money::zero);
    // The dialog's first widget with the key, on the top route.
    template <typename W = QWidget>
    W *find(const QString &key) const;
    void click(const QString &key) const;

    // The server's side first: the till, which its answers reach, goes before it.
    QJsonObject order;
    QJsonArray payments_;
    QStringList pendingTypes;
    // Given to the next payment answers in turn (the last repeats); none: the ordinary answer.
    QList<FakeResponse> payAnswers;
    int payDelayMs = 0;
    int readDelayMs = 0;
    PosTill till{1000};
    std::unique_ptr<QWidget> window;
};

QJsonObject paymentType(const char *id, const char *kind, const char *method, const char *name,
                        const QJsonObject &extra = {});

}  // namespace tolvu::test

#include "ui_kit/widgets/widget_keys.h"

template <typename W>
W *tolvu::test::PayDesk::find(const QString &key) const {
    return qobject_cast<W *>(kaldro::findByKey(window.get(), key));
}
