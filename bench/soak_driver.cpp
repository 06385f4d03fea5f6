// Preloaded into tolvu_pos by scripts/soak: once the root view is up, it works the till as a
// cashier does, by clicks and keys on the controls' keys, for TOLVU_SOAK_SECONDS: binds a fresh
// till, types the PIN, opens the till when it is closed, takes orders through the menu and the
// cart, pays them in cash with change and by card, and now and then opens and closes a pop-up.
// It appends to TOLVU_SOAK_REPORT first "pid <n>", then once a minute, between two orders with
// nothing open,
//   minute <n> timers <registered> qtimers <active QTimers> objects <n> orders <n> failed <n> heap <kB>
// and a last line "done ... interrupted <n>" before it closes the window. The script reads the
// resident size and the open handles from outside the process next to each line. The program
// itself is not touched.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QWidget>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>

// Qt's hook table (what object inspectors use): a callback for every QObject made and ended, so
// that the count covers every live object of the process, not only those with a parent chain
// up to the application or a window. The slots are Qt's: 1 the table's size, 3 added, 4 removed.
extern quintptr qtHookData[];

namespace {

QString env(const char *name) { return qEnvironmentVariable(name); }

// What a cashier can reach now: a shown, enabled control with this key.
QWidget *shown(const QString &key) {
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QWidget *w : top->findChildren<QWidget *>(key))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

QWidget *live(const QString &key) {
    QWidget *w = shown(key);
    return w && w->isEnabled() ? w : nullptr;
}

// The first shown control whose key starts so.
QWidget *shownPrefixed(const QString &prefix) {
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QWidget *w : top->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && w->objectName().startsWith(prefix)) return w;
    }
    return nullptr;
}

std::mutex &liveLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_set<QObject *> &liveObjects() {
    static auto *objects = new std::unordered_set<QObject *>;  // never freed: objects end after statics
    return *objects;
}

void added(QObject *o) {
    const std::lock_guard<std::mutex> hold(liveLock());
    liveObjects().insert(o);
}

void removed(QObject *o) {
    const std::lock_guard<std::mutex> hold(liveLock());
    liveObjects().erase(o);
}

bool hooked = false;

__attribute__((constructor)) void hook() {
    const char *seconds = std::getenv("TOLVU_SOAK_SECONDS");
    if (!seconds || std::atoi(seconds) <= 0 || qtHookData[1] < 5 || qtHookData[3] || qtHookData[4]) return;
    qtHookData[3] = reinterpret_cast<quintptr>(&added);
    qtHookData[4] = reinterpret_cast<quintptr>(&removed);
    hooked = true;
}

struct TimerCount {
    int registered = 0;  // every timer the event dispatcher holds for the UI thread's objects
    int activeQTimers = 0;
    int objects = 0;     // live QObjects, of every thread
};

TimerCount countTimers() {
    TimerCount count;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QThread *ui = qApp->thread();
    const std::lock_guard<std::mutex> hold(liveLock());
    count.objects = int(liveObjects().size());
    for (QObject *o : liveObjects()) {
        // another thread's objects are its own dispatcher's business, and may be ending now
        if (o->thread() != ui) continue;
        if (dispatcher) count.registered += int(dispatcher->registeredTimers(o).size());
        if (auto *t = qobject_cast<QTimer *>(o); t && t->isActive()) ++count.activeQTimers;
    }
    return count;
}

// What the allocator has handed out and not had back, in kB: next to the resident size it tells
// a growing heap from pages the allocator keeps.
qint64 heapKb() {
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

class SoakDriver final : public QObject {
public:
    SoakDriver() {
        seconds_ = env("TOLVU_SOAK_SECONDS").toInt();
        report_ = env("TOLVU_SOAK_REPORT");
        trace_ = qEnvironmentVariableIsSet("TOLVU_SOAK_TRACE");
        tick_.setInterval(20);
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start();
        clock_.start();
        write(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
    }

private:
    struct Step {
        QString what;
        std::function<bool()> ready;  // the state this step waits for
        std::function<void()> act;    // then done once
        int withinMs;
        std::function<bool()> failed;  // a failure the till shows instead
    };

    void then(QString what, std::function<bool()> ready, std::function<void()> act = {}, int withinMs = kWait,
              std::function<bool()> failed = {}) {
        steps_.push_back(Step{std::move(what), std::move(ready), std::move(act), withinMs, std::move(failed)});
    }

    void note(const QString &line) {
        if (trace_) std::fprintf(stderr, "soak %lld: %s\n", static_cast<long long>(clock_.elapsed()), qPrintable(line));
    }

    void write(const QString &line) {
        QFile file(report_);
        if (!report_.isEmpty() && file.open(QIODevice::Append | QIODevice::Text)) file.write((line + u'\n').toUtf8());
        note(line);
    }

    void step() {
        if (finished_) return;
        if (inOrder_ && !shown(QStringLiteral("posScreen"))) {
            // the till left the main screen under the order (locked, or asking for the drawer):
            // taken again from where it now stands
            ++interrupted_;
            write(QStringLiteral("interrupted at: %1").arg(steps_.empty() ? QString() : steps_.front().what));
            steps_.clear();
            stepClock_.invalidate();
            inOrder_ = false;
        }
        if (!steps_.empty()) {
            Step &next = steps_.front();
            if (!stepClock_.isValid()) stepClock_.start();
            if (next.ready()) {
                stepClock_.invalidate();
                auto act = std::move(next.act);
                note(next.what);
                steps_.pop_front();
                if (act) act();
            } else if (next.failed && next.failed()) {
                stalled(next.what + QStringLiteral(": failed on the till"));
            } else if (stepClock_.elapsed() > next.withinMs) {
                stalled(next.what);
            }
            return;
        }
        plan();
    }

    // A step that never came: counted, whatever stands open closed, and the road taken again
    // from where the till now stands.
    void stalled(const QString &what) {
        ++failed_;
        write(QStringLiteral("stalled at: %1").arg(what));
        steps_.clear();
        stepClock_.invalidate();
        inOrder_ = false;
        for (const char *key : {"closePayment", "kaldroClose"})
            if (QWidget *w = live(QString::fromLatin1(key))) QTest::mouseClick(w, Qt::LeftButton);
        if (QWidget *focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Escape);
    }

    static void click(const QString &key) {
        if (QWidget *w = live(key)) QTest::mouseClick(w, Qt::LeftButton);
    }

    static void type(const QString &key, const QString &text) {
        QWidget *w = shown(key);
        auto *field = qobject_cast<QLineEdit *>(w);
        if (!field && w) field = w->findChild<QLineEdit *>();
        if (!field) return;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    static void key(Qt::Key k) {
        QWidget *target = QApplication::focusWidget();
        if (!target) target = shown(QStringLiteral("posScreen"));
        if (target) QTest::keyClick(target, k);
    }

    // From wherever the till stands, the next thing a cashier does.
    void plan() {
        if (clock_.elapsed() >= qint64(seconds_) * 1000 && !inOrder_) return finish();
        if (live(QStringLiteral("signIn")) && shown(QStringLiteral("login"))) return signIn();
        if (shown(QStringLiteral("signInCode"))) return secondFactor();
        if (shown(QStringLiteral("bind")) && shown(QStringLiteral("bindName"))) return bind();
        if (shown(QStringLiteral("pinPlace"))) return pin();
        if (live(QStringLiteral("tillOpenSave")) && shown(QStringLiteral("tillOpenCounted"))) return openTill();
        if (shown(QStringLiteral("posScreen"))) return order();
    }

    void signIn() {
        then(QStringLiteral("sign in"), [] { return true; }, [] {
            type(QStringLiteral("login"), env("TOLVU_SOAK_ADMIN_PHONE"));
            type(QStringLiteral("password"), env("TOLVU_SOAK_ADMIN_PASSWORD"));
            click(QStringLiteral("signIn"));
        });
        then(QStringLiteral("sign-in answered"), [] { return !shown(QStringLiteral("login")); });
    }

    void secondFactor() {
        then(QStringLiteral("second factor"), [] { return true; }, [] {
            type(QStringLiteral("signInCode"), env("TOLVU_SOAK_ADMIN_CODE"));
            key(Qt::Key_Return);
        });
        then(QStringLiteral("second factor answered"), [] { return !shown(QStringLiteral("signInCode")); });
    }

    // The first branch offered, under a till name of its own.
    void bind() {
        then(QStringLiteral("branch"), [] { return shownPrefixed(QStringLiteral("bindBranch-")) != nullptr; }, [] {
            QTest::mouseClick(shownPrefixed(QStringLiteral("bindBranch-")), Qt::LeftButton);
            type(QStringLiteral("bindName"), QStringLiteral("soak"));
        });
        then(QStringLiteral("bind"), [] { return live(QStringLiteral("bind")) != nullptr; },
             [] { click(QStringLiteral("bind")); });
        then(QStringLiteral("bound"), [] { return !shown(QStringLiteral("bindName")); });
    }

    void pin() {
        then(QStringLiteral("PIN"), [] { return true; }, [] {
            for (const QChar digit : env("TOLVU_SOAK_PIN")) click(QStringLiteral("pin-") + digit);
            click(QStringLiteral("pinSignIn"));
        });
        then(QStringLiteral("PIN taken"), [] { return !shown(QStringLiteral("pinPlace")); });
    }

    void openTill() {
        then(QStringLiteral("till open"), [] { return true; },
             [] { type(QStringLiteral("tillOpenCounted"), QStringLiteral("20000")); });
        pressUntil(QStringLiteral("till opened"), [] { click(QStringLiteral("tillOpenSave")); },
                   [] { return !shown(QStringLiteral("tillOpenSave")); });
    }

    void order() {
        // a quiet moment: nothing open, no order under way
        if (clock_.elapsed() >= qint64(minute_ + 1) * 60000) {
            ++minute_;
            const TimerCount t = countTimers();
            write(QStringLiteral("minute %1 timers %2 qtimers %3 objects %4 orders %5 failed %6 heap %7")
                      .arg(minute_).arg(t.registered).arg(t.activeQTimers).arg(t.objects).arg(orders_).arg(failed_)
                      .arg(heapKb()));
        }
        inOrder_ = true;
        const int index = started_++;
        static const QStringList dishes{QStringLiteral("coffee/v-espresso"), QStringLiteral("bakery/v-croissant"),
                                        QStringLiteral("bakery/v-cinnabon"), QStringLiteral("bakery/v-cheesecake")};
        // the paid order stays at the till until the next begins
        if (live(QStringLiteral("newOrder")))
            then(QStringLiteral("new order"), [] { return true; }, [] { click(QStringLiteral("newOrder")); });
        const auto add = [this](const QString &dish) {
            const QString category = QStringLiteral("category-cat-") + dish.section(u'/', 0, 0);
            const QString variant = QStringLiteral("variant-") + dish.section(u'/', 1);
            then(QStringLiteral("category %1").arg(category), [category] { return live(category) != nullptr; },
                 [category] { click(category); });
            then(QStringLiteral("dish %1").arg(variant), [variant] { return live(variant) != nullptr; },
                 [variant] { click(variant); });
        };
        add(dishes[index % dishes.size()]);
        if (index % 3 == 0) add(dishes[(index + 1) % dishes.size()]);
        then(QStringLiteral("cart ready"), [] { return live(QStringLiteral("pay")) != nullptr; });
        if (index % 7 == 3) popUp(QStringLiteral("comment"), QStringLiteral("kaldroClose"));
        if (index % 5 == 2) popUp(QStringLiteral("more"), QString());
        pay(index);
        then(QStringLiteral("order %1 done").arg(index), [] { return true; }, [this] {
            ++orders_;
            inOrder_ = false;
        });
    }

    // Pressed, and pressed again while it has not taken (a control that is still settling, or
    // an order still on its way to the server, lets a press pass), until `done`.
    void pressUntil(const QString &what, std::function<void()> press, std::function<bool()> done) {
        auto since = std::make_shared<QElapsedTimer>();
        then(what, [since, press, done] {
            if (done()) return true;
            if (!since->isValid() || since->elapsed() > 1500) {
                press();
                since->start();
            }
            return false;
        });
    }

    // Opened and closed again: by its close button, or by Escape when it has none.
    void popUp(const QString &opener, const QString &closer) {
        then(QStringLiteral("open %1").arg(opener), [opener] { return live(opener) != nullptr; }, [opener] { click(opener); });
        if (!closer.isEmpty()) {
            then(QStringLiteral("%1 shown").arg(opener), [closer] { return live(closer) != nullptr; });
            pressUntil(QStringLiteral("%1 closed").arg(opener), [closer] { click(closer); }, [closer] { return !shown(closer); });
        } else {
            then(QStringLiteral("%1 shown").arg(opener), [] { return shown(QStringLiteral("moreMenu")) != nullptr; },
                 [] { key(Qt::Key_Escape); });
            then(QStringLiteral("%1 closed").arg(opener), [] { return !shown(QStringLiteral("moreMenu")); });
        }
    }

    // By F9 or the pay button; in cash with change, or by card.
    void pay(int index) {
        const bool cash = index % 4 < 2;
        const QString method = cash ? QStringLiteral("method-CASH") : QStringLiteral("method-CARD");
        pressUntil(QStringLiteral("pay %1").arg(index), [index] {
            if (index % 2 == 0) {
                if (QWidget *screen = shown(QStringLiteral("posScreen")); screen && !QApplication::focusWidget()) screen->setFocus();
                key(Qt::Key_F9);
            } else {
                click(QStringLiteral("pay"));
            }
        }, [method] { return live(method) != nullptr; });
        then(QStringLiteral("method"), [] { return true; }, [method] { click(method); });
        if (cash)
            then(QStringLiteral("tendered"), [] { return shownPrefixed(QStringLiteral("given-")) != nullptr; },
                 [] { QTest::mouseClick(shownPrefixed(QStringLiteral("given-")), Qt::LeftButton); });
        // the take button settles a moment after the dialog appears; a tap before it is not taken
        auto since = std::make_shared<QElapsedTimer>();
        then(QStringLiteral("take"),
             [since] {
                 if (!live(QStringLiteral("takePayment"))) return false;
                 if (!since->isValid()) since->start();
                 return since->elapsed() > 600;
             },
             [] { click(QStringLiteral("takePayment")); });
        then(
            QStringLiteral("paid %1").arg(index), [] { return !shown(QStringLiteral("takePayment")); }, {}, kWait,
            [] { return shown(QStringLiteral("retryPayment")) != nullptr; });
    }

    void finish() {
        finished_ = true;
        tick_.stop();
        const TimerCount t = countTimers();
        write(QStringLiteral("done timers %1 qtimers %2 objects %3 orders %4 failed %5 interrupted %6")
                  .arg(t.registered).arg(t.activeQTimers).arg(t.objects).arg(orders_).arg(failed_).arg(interrupted_));
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible()) top->close();
    }

    static constexpr int kWait = 20000;
    QTimer tick_;
    QElapsedTimer clock_, stepClock_;
    std::deque<Step> steps_;
    QString report_;
    int seconds_ = 0, minute_ = 0, started_ = 0, orders_ = 0, failed_ = 0, interrupted_ = 0;
    bool trace_ = false, inOrder_ = false, finished_ = false;
};

void install() {
    if (!hooked) {
        if (qEnvironmentVariableIntValue("TOLVU_SOAK_SECONDS") > 0)
            std::fprintf(stderr, "soak: Qt's object hooks are taken; the soak cannot count\n");
        return;
    }
    auto *driver = new SoakDriver;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, driver, [driver] { driver->deleteLater(); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
