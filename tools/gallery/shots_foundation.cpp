// Pictures of the choice and entry controls, the theme switch and the till's display helpers.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "till/i18n/strings.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/key_cap.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/kaldro_theme_switch.h"
#include "ui_kit/widgets/status_blocks.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Each build function fills an empty window with live widgets whose callbacks do nothing, so a
// picture shows how a control looks, not what it does. Most of them start from column(), which
// installs a padded layout on the window and returns the inner vertical layout to fill; the tiles
// shot lays out two columns itself. Widgets added to that layout end up owned by the window or the
// holder inside it, so nothing here deletes them. Several controls appear twice, once at their
// natural width and once under a tight limit, to show how they cope with little room.
QVBoxLayout *column(QWidget *window, int width = 0) {
    auto *outer = new QHBoxLayout(window);
    outer->setContentsMargins(40, 40, 40, 40);
    auto *inner = new QVBoxLayout;
    inner->setSpacing(12);
    // Zero means no limit: the inner layout is nested straight into the outer one and takes the
    // width left between the 40-pixel margins.
    if (width == 0) {
        outer->addLayout(inner);
    } else {
        // A layout has no fixed width of its own, so a limited column needs a widget to carry it.
        auto *holder = new QWidget;
        holder->setFixedWidth(width);
        holder->setLayout(inner);
        // AlignTop keeps the holder at its own height instead of stretching it down the window,
        // and the stretch after it takes the spare width. With 420 the column therefore covers
        // pixels 40 to 460 from the left edge, however wide the window is.
        outer->addWidget(holder, 0, Qt::AlignTop);
        outer->addStretch();
    }
    return inner;
}

GALLERY_SHOT({.name = "foundation/keypad",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *c = column(window, 420);
                      // The two keypads share one column width, so what differs between them comes
                      // from the size passed, 56 or 44, and from the last callback, which the
                      // second one leaves out.
                      c->addWidget(new kaldro::KaldroKeypad([](const QString &) {}, 56, [] {}));
                      c->addWidget(new kaldro::KaldroKeypad([](const QString &) {}, 44));
                      c->addStretch();
                  },
              .widthMatters = false});

GALLERY_SHOT({.name = "foundation/stepper",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *c = column(window);
                      // One row for each button size, with the same three steppers in each row, so
                      // a column compares sizes and a row compares states.
                      for (const double size : {32.0, 44.0, 52.0, 64.0}) {
                          auto *row = new QHBoxLayout;
                          row->setSpacing(24);
                          // The value equals its minimum of 1, which shows the stepper at the
                          // lower end of its range.
                          row->addWidget(new kaldro::KaldroQuantityStepper(
                              {.value = 1, .onChanged = [](int) {}, .min = 1, .buttonSize = size}));
                          // A two-digit value well above its minimum of 0, so there is room to
                          // step down and a wider number to fit.
                          row->addWidget(new kaldro::KaldroQuantityStepper(
                              {.value = 12, .onChanged = [](int) {}, .min = 0, .buttonSize = size}));
                          // Leaves onChanged and min at their defaults, which shows a stepper that
                          // nobody listens to.
                          row->addWidget(new kaldro::KaldroQuantityStepper({.value = 3, .buttonSize = size}));
                          // Takes the spare width, so rows of different button sizes all start at
                          // the same left edge instead of spreading out.
                          row->addStretch();
                          c->addLayout(row);
                      }
                      c->addStretch();
                  },
              .widthMatters = false});

GALLERY_SHOT({.name = "foundation/tiles",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      // Built by hand because column() gives one column, and this picture needs
                      // two side by side.
                      auto *outer = new QHBoxLayout(window);
                      outer->setContentsMargins(32, 32, 32, 32);
                      outer->setSpacing(24);
                      auto *left = new QVBoxLayout;
                      left->setSpacing(8);
                      // The tiles are not linked to each other. The selected state is the flag
                      // passed here, and the empty callbacks do nothing to move it.
                      left->addWidget(new kaldro::KaldroRadioTile(QStringLiteral("Наличные"), true, [] {}));
                      left->addWidget(new kaldro::KaldroRadioTile(QStringLiteral("Карта"), false, [] {}));
                      // This label is much longer than its neighbours, so the picture covers a
                      // text that may not fit in half the window.
                      left->addWidget(new kaldro::KaldroRadioTile(
                          QStringLiteral("Перевод по номеру телефона с длинным пояснением для кассира"), false,
                          [] {}));
                      left->addSpacing(12);
                      left->addWidget(new kaldro::KaldroChoiceTile(QStringLiteral("Филиал на Абая, 150"), true, [] {}));
                      left->addWidget(new kaldro::KaldroChoiceTile(QStringLiteral("Филиал в ТРЦ «Керуен»"), false, [] {}));
                      left->addStretch();
                      auto *right = new QVBoxLayout;
                      right->setSpacing(8);
                      using Card = kaldro::KaldroOptionCard;
                      // The first four cards pair each mark, check and radio, with a selected and
                      // an unselected state. The trailing text is optional and is left out where a
                      // card has no amount to show.
                      right->addWidget(new Card({.title = QStringLiteral("Весь заказ"), .text = QStringLiteral("3 позиции"),
                                                 .trailing = QStringLiteral("4 500 ₸"), .selected = true,
                                                 .mark = kaldro::KaldroOptionMark::check},
                                                [] {}));
                      right->addWidget(new Card({.title = QStringLiteral("Часть заказа"),
                                                 .text = QStringLiteral("Выбрать позиции для возврата"),
                                                 .mark = kaldro::KaldroOptionMark::check},
                                                [] {}));
                      right->addWidget(new Card({.title = QStringLiteral("Наличными"), .text = QStringLiteral("Из кассы"),
                                                 .selected = true, .mark = kaldro::KaldroOptionMark::radio},
                                                [] {}));
                      right->addWidget(new Card({.title = QStringLiteral("На карту"), .text = QStringLiteral("Через терминал"),
                                                 .mark = kaldro::KaldroOptionMark::radio},
                                                [] {}));
                      // Passes neither a mark nor a callback, so both keep their defaults. The
                      // card's text calls this option unavailable.
                      right->addWidget(new Card({.title = QStringLiteral("Бонусами"), .text = QStringLiteral("Недоступно"),
                                                 .trailing = QStringLiteral("0 ₸")}));
                      right->addStretch();
                      // Equal stretch factors share the width evenly once the margins and the gap
                      // are taken off: a window 1088 wide leaves 1088 - 64 - 24 = 1000, so 500 for
                      // each side.
                      outer->addLayout(left, 1);
                      outer->addLayout(right, 1);
                  }});

GALLERY_SHOT({.name = "foundation/select-and-theme",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *c = column(window);
                      auto *row = new QHBoxLayout;
                      row->setSpacing(12);
                      row->addWidget(new kaldro::KaldroSelectButton(QStringLiteral("Кассир:"), QStringLiteral("Все"), [] {}));
                      row->addWidget(new kaldro::KaldroSelectButton(QStringLiteral("Тип оплаты:"),
                                                                    QStringLiteral("Наличные"), [] {}));
                      // A long name under a limit of 220 pixels, beside two buttons that are free
                      // to take their natural width.
                      auto *narrow = new kaldro::KaldroSelectButton(
                          QStringLiteral("Кассир:"), QStringLiteral("Айгерим Сапарбекова-Нурланова"), [] {});
                      narrow->setMaximumWidth(220);
                      row->addWidget(narrow);
                      row->addStretch();
                      c->addLayout(row);
                      c->addSpacing(16);
                      // The stored value has to be in place before restore() reads the store, so
                      // the switch comes up on the dark choice rather than on a default.
                      auto store = std::make_shared<tolvu::test::MemoryStore>();
                      store->values.insert(kaldro::KaldroThemeChoice::key(), QStringLiteral("dark"));
                      // The switch needs a finished choice in its constructor, so the asynchronous
                      // restore is waited for here.
                      auto choice = tolvu::test::await(kaldro::KaldroThemeChoice::restore(store));
                      // get() only lends the pointer. The switch has to exist before it can become
                      // the parent of the choice on the next line.
                      auto *switcher = new kaldro::KaldroThemeSwitch(choice.get());
                      // Hands the choice over to the switch, which deletes it as a child. If the
                      // smart pointer kept it, the choice would be destroyed when this function
                      // returns, while the switch is still on screen.
                      choice.release()->setParent(switcher);
                      // It stands on a surface (the main screen's menu, a settings card).
                      c->addWidget(new kaldro::KaldroCard(switcher));
                      c->addStretch();
                  }});

GALLERY_SHOT({.name = "foundation/till-helpers",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *c = column(window);
                      c->addWidget(new BarTitle(QStringLiteral("Филиал на проспекте Абая, 150 · Алматы · основная касса")));
                      // The widgets get a function that picks a text style from the theme data it
                      // is given, not a style fixed here, so the style can be looked up again in
                      // another theme.
                      const auto body = [](const kaldro::ThemeData &d) { return d.type.bodyMedium; };
                      const auto title = [](const kaldro::ThemeData &d) { return d.type.titleMedium; };
                      c->addWidget(new TitleWithName(Strings::of().tabTill(), QStringLiteral("Айгерим Сапарбекова"), title));
                      auto *narrowTitle =
                          new TitleWithName(Strings::of().tabTill(), QStringLiteral("Айгерим Сапарбекова"), title);
                      narrowTitle->setMaximumWidth(180);
                      c->addWidget(narrowTitle);
                      // One text serves the plain lines and the badges, wide and narrow, so
                      // differences in the picture come from the widgets.
                      const QString line = QStringLiteral("Наличные · Оплачен · +7 701 234 56 78");
                      c->addWidget(new DotText(line, body));
                      auto *narrowText = new DotText(line, body);
                      narrowText->setMaximumWidth(160);
                      c->addWidget(narrowText);
                      auto *badges = new QHBoxLayout;
                      // Without AlignTop the row could stretch the shorter badge to the height of
                      // its neighbour.
                      badges->addWidget(new DotBadge(kaldro::KaldroStatus::attention, line), 0, Qt::AlignTop);
                      auto *narrowBadge = new DotBadge(kaldro::KaldroStatus::info, line);
                      narrowBadge->setMaximumWidth(150);
                      badges->addWidget(narrowBadge, 0, Qt::AlignTop);
                      badges->addStretch();
                      c->addLayout(badges);
                      auto *caps = new QHBoxLayout;
                      caps->setSpacing(10);
                      caps->addWidget(new KeyCap(QStringLiteral("F4")));
                      caps->addWidget(new KeyCap(QStringLiteral("Esc"), false, false, false));
                      caps->addWidget(new KeyCap(QStringLiteral("Enter"), true));
                      auto *add = new kaldro::KaldroButton(QStringLiteral("В заказ · 4 500 ₸"));
                      add->setOnPressed([] {});
                      auto *onDark = new KeyCap(QStringLiteral("Enter"), false, true, true);
                      // The colour is read from the button itself, so the cap matches the button
                      // it sits in without naming a colour here.
                      onDark->setSurroundingColor(add->foreground());
                      // The layout is installed on the button, which makes the cap its child. The
                      // stretch pushes the cap to the right, 12 pixels from the edge.
                      auto *inButton = new QHBoxLayout(add);
                      inButton->setContentsMargins(0, 0, 12, 0);
                      inButton->addStretch();
                      inButton->addWidget(onDark);
                      // The label is not an item of the layout inside the button, so the minimum
                      // width is set by hand to leave room for both label and cap.
                      add->setMinimumWidth(300);
                      caps->addWidget(add);
                      caps->addStretch();
                      c->addLayout(caps);
                      // The first string of a segment is the value that a selection refers to:
                      // {"week"} below picks the middle one of the three.
                      const QList<FitSegmentedButton::Segment> ranges{
                          {QStringLiteral("shift"), QStringLiteral("За смену"), QStringLiteral("range.shift")},
                          {QStringLiteral("week"), QStringLiteral("За неделю"), QStringLiteral("range.week")},
                          {QStringLiteral("month"), QStringLiteral("За месяц"), QStringLiteral("range.month")}};
                      c->addWidget(new FitSegmentedButton(ranges, {QStringLiteral("week")}, [](const QVariantList &) {}));
                      auto *narrowSegments =
                          new FitSegmentedButton(ranges, {QStringLiteral("week")}, [](const QVariantList &) {});
                      auto *narrow = new QWidget;
                      // The limit sits on a parent widget, so the control meets narrow room the
                      // way it would inside a narrow panel. The zero margins below pass the full
                      // 240 pixels on to it.
                      narrow->setFixedWidth(240);
                      auto *narrowColumn = new QVBoxLayout(narrow);
                      narrowColumn->setContentsMargins(0, 0, 0, 0);
                      narrowColumn->addWidget(narrowSegments);
                      c->addWidget(narrow);
                      auto *amount = new QLineEdit;
                      // Attached before the text is set, so the controller is already there when
                      // the text changes. The sample has seven whole digits, a comma and one
                      // decimal.
                      new AmountController(amount);
                      amount->setText(QStringLiteral("1234567,5"));
                      amount->setMaximumWidth(240);
                      c->addWidget(amount);
                      c->addStretch();
                  }});

}  // namespace
}  // namespace tolvu::gallery
