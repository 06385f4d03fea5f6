/*
 * Builds a screen that binds this device to a branch under a chosen name, and a second one that
 * offers to bind it again. On the first, tapping a tile, typing, a new branch list and a running
 * bind change fields such as selected_, busy_ and problem_, and sync then brings the widgets in
 * line with them. retext refills the translated strings and ends in sync too, because the button's
 * label depends on busy_. The owner supplies the heading, name label and hint, and must pass them
 * again when the language changes.
 */
#include "ui_kit/connect/screens/kaldro_bind_screens.h"

#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

// One offered branch: a ring and the name; the ring and the border thicken when chosen, the
// text stays where it is.
class KaldroBranchTile : public KaldroPressable {
public:
    static constexpr double kMinHeight = 52, kRing = 20, kGap = 12, kRadius = 12;

    // Keeps its own copy of the branch, so the id stays good after the screen's list is replaced.
    KaldroBranchTile(const KaldroBindBranch &branch, std::function<void()> onTap, QWidget *parent = nullptr)
        : KaldroPressable(parent), branch_(branch) {
        setBorderRadius(kRadius);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("bindBranch-") + branch.id);
        setAccessibleName(branch.name);
        setOnTap(std::move(onTap));
        // The font comes from the theme, so a new theme can change the height as well as the
        // colours.
        followTheme(this, [this] {
            updateGeometry();
            update();
        });
    }
    const KaldroBindBranch &branch() const { return branch_; }
    // A longer name may wrap onto more lines, so the layout has to ask for the height again.
    void setName(const QString &name) {
        branch_.name = name;
        setAccessibleName(name);
        updateGeometry();
        update();
    }
    // A repaint is enough here, since the thicker lines do not enter into the height.
    void setSelected(bool selected) {
        if (selected_ == selected) return;
        selected_ = selected;
        update();
    }
    bool isSelected() const { return selected_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The huge height lets the name wrap as far as it needs. The width must match the one in
        // paintContent, or the text would wrap differently when drawn; at 240 it is 240 - 28 - 20
        // - 12 = 180.
        const QRectF text = QFontMetricsF(font()).boundingRect(QRectF(0, 0, textWidth(width), 1e6),
                                                               Qt::TextWordWrap, branch_.name);
        // Text 22 high gives 46 and is raised to 52; text 44 high gives 68. Rounding up keeps the
        // last line from being cut.
        return int(std::ceil(std::max(kMinHeight, text.height() + 24)));
    }
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }
    QSize minimumSizeHint() const override { return QSize(120, int(kMinHeight)); }

protected:
    void paintContent(QPainter &painter) override {
        const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
        paintBox(painter, QRectF(rect()), n.surface, kRadius,
                 selected_ ? Border{2, n.ink} : Border{1, n.strongLine});
        const QRectF ring(14, (height() - kRing) / 2, kRing, kRing);
        paintBox(painter, ring, Qt::transparent, kRing / 2, selected_ ? Border{6, n.ink} : Border{2, n.muted});
        painter.setFont(font());
        painter.setPen(n.ink);
        painter.drawText(QRectF(14 + kRing + kGap, 0, textWidth(width()), height()),
                         Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, branch_.name);
    }
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange) updateGeometry();
        KaldroPressable::changeEvent(event);
    }

private:
    // The floor of 1 keeps the width positive while a tile is narrower than its margins and ring.
    double textWidth(int width) const { return std::max(1.0, width - 14.0 * 2 - kRing - kGap); }
    // Hides QWidget::font() inside this class, so measuring and drawing use the same scaled theme
    // font.
    QFont font() const { return ThemeData::of(this)->type.bodyLarge.withSize(16).withWeight(500).font(uiScale(this)); }

    KaldroBindBranch branch_;
    bool selected_ = false;
};

namespace {

KaldroText *heading(const QString &text) {
    auto *t = new KaldroText(text, [](const ThemeData &d) {
        return d.type.headlineSmall.withSize(22).withWeight(700).withColor(d.kaldro.neutrals.ink);
    });
    t->setWordWrap(true);
    return t;
}

// Starts empty; the screens fill it when they set their translated strings.
KaldroText *body(double size) {
    auto *t = new KaldroText([size](const ThemeData &d) {
        TextStyle s = d.type.bodyLarge.withSize(size).withColor(d.kaldro.neutrals.ink);
        s.height = 1.4;
        return s;
    });
    t->setWordWrap(true);
    return t;
}
}  // namespace

// Takes what follows the first comma and space: "For example, Till 1" has them at 11, so the text
// from 13 on is "Till 1". A hint without them is used whole.
QString KaldroBindPlaceScreen::exampleName(const QString &hint) {
    const qsizetype at = hint.indexOf(QStringLiteral(", "));
    return at < 0 ? hint : hint.mid(at + 2);
}

KaldroBindPlaceScreen::KaldroBindPlaceScreen(KaldroBindPlaceScreenFields fields, QWidget *parent)
    : QWidget(parent), adminName_(fields.adminName), onBind_(std::move(fields.onBind)) {
    heading_ = heading(fields.heading);
    auto *titleBox = kaldroSpaced(heading_, 0, 8);
    admin_ = body(16);
    admin_->setObjectName(QStringLiteral("bindAdmin"));
    auto *adminBox = kaldroSpaced(admin_, 0, 24);

    form_ = new QWidget;
    auto *form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    branchLabel_ = new KaldroFieldLabel(QString());
    form->addWidget(branchLabel_);
    tiles_ = new QWidget;
    auto *tiles = new QVBoxLayout(tiles_);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(8);
    form->addWidget(tiles_);
    form->addSpacing(8 + 10);
    nameLabel_ = new KaldroFieldLabel(fields.nameLabel);
    form->addWidget(nameLabel_);
    name_ = new KaldroEntryField(fields.nameHint);
    name_->setObjectName(QStringLiteral("bindName"));
    // The example is filled in as a real name, so the user can accept it as it stands. It is set
    // before textChanged is connected, because sync uses widgets that are only made further down.
    name_->setText(exampleName(fields.nameHint));
    connect(name_, &QLineEdit::textChanged, this, [this] { sync(); });
    // Return can come while the button is disabled, so bind checks for itself whether it may run.
    connect(name_, &QLineEdit::returnPressed, this, [this] { kaldroLaunch(bind()); });
    form->addWidget(name_);

    noBranches_ = new KaldroCallout(QString(), KaldroStatus::attention);
    noBranches_->setObjectName(QStringLiteral("bindNoBranches"));
    noBranchesBox_ = kaldroSpaced(noBranches_, 0);

    problemView_ = new KaldroEntryProblem(QString());
    addKey(problemView_, QStringLiteral("bindProblem"));
    // sync hides this box rather than the view inside it, so the gap above goes away with the
    // message.
    problemBox_ = kaldroSpaced(problemView_, 14);

    bind_ = new KaldroButton(QString(), KaldroButtonKind::main);
    bind_->setObjectName(QStringLiteral("bind"));
    bind_->setExpand(true);
    bind_->setOnPressed([this] { kaldroLaunch(bind()); });
    auto *bindBox = kaldroSpaced(bind_, 20);

    other_ = new KaldroQuietLink(QString(), std::move(fields.onOtherPerson));
    other_->setObjectName(QStringLiteral("bindOtherPerson"));

    layout_ = new KaldroEntryLayout({.app = fields.app,
                                     .title = fields.title,
                                     .children = {titleBox, adminBox, form_, noBranchesBox_, problemBox_, bindBox},
                                     .language = fields.language,
                                     .bottomLink = other_,
                                     .maxWidth = kMaxWidth},
                                    this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(layout_);

    // Has to come after all the widgets are made, since it ends in sync, which touches nearly all
    // of them.
    setBranches(fields.branches);
    followTexts(this, [this] { retext(); });
}

// The name is part of a translated sentence, so the whole sentence is built again.
void KaldroBindPlaceScreen::setAdminName(const QString &adminName) {
    adminName_ = adminName;
    retext();
}

void KaldroBindPlaceScreen::setTexts(const QString &heading, const QString &nameLabel, const QString &nameHint) {
    heading_->setText(heading);
    nameLabel_->setText(nameLabel);
    // A name still equal to the old example follows the new hint, while one the user typed stays.
    // The old hint is read from the placeholder, so the placeholder may be replaced only
    // afterwards.
    if (name_->text() == exampleName(name_->placeholderText())) name_->setText(exampleName(nameHint));
    name_->setPlaceholderText(nameHint);
}

void KaldroBindPlaceScreen::setBranches(const QList<KaldroBindBranch> &branches) {
    branches_ = branches;
    auto *tiles = static_cast<QVBoxLayout *>(tiles_->layout());
    // Keep the tiles of branches still offered; make only the new ones.
    QList<KaldroBranchTile *> kept;
    // Each match is taken out of tileList_, so what remains after the loop is exactly the tiles no
    // longer offered. A repeated id finds its tile already taken and gets a new one.
    for (const KaldroBindBranch &branch : branches) {
        KaldroBranchTile *tile = nullptr;
        for (KaldroBranchTile *old : tileList_)
            if (old->branch().id == branch.id) tile = old;
        if (tile) {
            tile->setName(branch.name);
            tileList_.removeOne(tile);
        } else {
            const QString id = branch.id;
            // The id is captured by value because branch is only a loop reference. The tiles stay
            // enabled during a bind, so busy_ has to stop the tap here.
            tile = new KaldroBranchTile(branch, [this, id] {
                if (!busy_) pick(id);
            });
        }
        kept.append(tile);
    }
    for (KaldroBranchTile *gone : tileList_) delete gone;
    tileList_ = kept;
    // Inserting a kept tile again moves it, so the tiles follow the order of the new list.
    for (int i = 0; i < tileList_.size(); ++i) tiles->insertWidget(i, tileList_[i]);
    // A choice survives a refresh as long as its branch is still offered.
    if (selected_ && std::none_of(branches.begin(), branches.end(),
                                  [this](const KaldroBindBranch &b) { return b.id == *selected_; }))
        selected_.reset();
    // With one branch there is nothing to choose, so it is picked at once; pick already calls
    // sync.
    if (branches.size() == 1 && !selected_) {
        pick(branches.front().id);
        return;
    }
    sync();
}

// Trims as bind does, so a name of spaces alone does not count.
bool KaldroBindPlaceScreen::ready() const { return selected_.has_value() && !name_->text().trimmed().isEmpty(); }

// An earlier error belonged to the earlier attempt, so a new choice clears it.
void KaldroBindPlaceScreen::pick(const QString &id) {
    selected_ = id;
    problem_.reset();
    sync();
}

QCoro::Task<void> KaldroBindPlaceScreen::bind() {
    // The button and Return both lead here; busy_ turns a second press during a running bind into
    // nothing.
    if (busy_ || !ready() || !onBind_) co_return;
    busy_ = true;
    problem_.reset();
    sync();
    // The callback and both values are copied before the wait, because the screen and its fields
    // may be gone or changed by the time the answer comes.
    const KaldroBindCallback callback = onBind_;
    const QString branch = *selected_;
    const QString name = name_->text().trimmed();
    QPointer<KaldroBindPlaceScreen> self(this);
    const std::function<void()> settle = [this] {
        busy_ = false;
        sync();
    };
    const std::optional<QString> error = co_await kaldroAnswer(QPointer<QObject>(this), callback(branch, name), settle);
    // The screen may have been deleted during the wait, and then no member may be touched.
    if (!self) co_return;
    busy_ = false;
    // No error means success: the problem stays hidden and the form is usable again. The screen
    // does not close itself, so moving on is up to its owner.
    problem_ = error;
    sync();
}

void KaldroBindPlaceScreen::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    admin_->setText(t.bindSignedInAs(adminName_));
    branchLabel_->setText(t.branch());
    noBranches_->setTitle(t.bindNoBranches());
    other_->setLabel(t.bindOtherPerson());
    sync();
}

void KaldroBindPlaceScreen::sync() {
    const KaldroStrings &t = KaldroStrings::of();
    const bool offered = !branches_.isEmpty();
    form_->setVisible(offered);
    noBranchesBox_->setVisible(!offered);
    // An empty selected_ equals no id, so without a choice no tile is marked.
    for (KaldroBranchTile *tile : tileList_) tile->setSelected(selected_ == tile->branch().id);
    name_->setEnabled(!busy_);
    problemBox_->setVisible(problem_.has_value());
    if (problem_) problemView_->setMessage(*problem_);
    bind_->setLabel(busy_ ? t.binding() : t.bindDevice());
    // This also covers an empty list, as setBranches has then dropped the choice.
    bind_->setEnabled(!busy_ && ready());
    other_->setEnabled(!busy_);
}

KaldroUnboundScreen::KaldroUnboundScreen(KaldroUnboundScreenFields fields, QWidget *parent) : QWidget(parent) {
    heading_ = heading(fields.heading);
    heading_->setObjectName(QStringLiteral("unbound"));
    text_ = body(17);
    again_ = new KaldroButton(QString(), KaldroButtonKind::main);
    again_->setObjectName(QStringLiteral("bindAgain"));
    again_->setExpand(true);
    again_->setOnPressed(std::move(fields.onBindAgain));
    auto *layout = new KaldroEntryLayout({.app = fields.app,
                                          .title = fields.title,
                                          .children = {kaldroSpaced(heading_, 0, 8), kaldroSpaced(text_, 0, 24), again_},
                                          .language = fields.language,
                                          .maxWidth = 480},
                                         this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(layout);
    // The texts here depend on no state, so setting them again is all a language change needs.
    followTexts(this, [this] {
        const KaldroStrings &t = KaldroStrings::of();
        text_->setText(t.unboundText());
        again_->setLabel(t.bindAgain());
    });
}

// The heading is not among the texts refilled above, so the owner has to set it again in a new
// language.
void KaldroUnboundScreen::setHeading(const QString &heading) { heading_->setText(heading); }

}  // namespace kaldro
