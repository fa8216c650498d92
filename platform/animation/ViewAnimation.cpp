/*
 * Turns view animation blocks into layer animations. While any block is open, a layer observer
 * records the first old value of each animatable key a layer changes into the innermost block. On
 * commit, each recorded value that differs from the model's new value becomes a basic animation,
 * and all of them begin in one transaction. A transition adds turn animations on the container, a
 * snapshot view and the incoming subviews. Counted animations report their stop back to the block,
 * and the last one triggers finish(), which removes the snapshot view and calls the stop handler
 * once.
 */
#include "platform/animation/ViewAnimation.h"

#include "platform/animation/AnimationKeyPath.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/Transaction.h"
#include "platform/animation/TransitionAnimation.h"
#include "platform/animation/TransitionSnapshotView.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Layer keys of the animations a block adds: the animated value's key, and these for transitions.
constexpr const char* transitionKey = "transition";
// The snapshot view and incoming subviews use this key, and the container uses transitionKey, so a
// content animation never replaces the container's.
constexpr const char* transitionContentKey = "transitionContent";

// The values a block turns into animations; the layer's other changes take effect at once.
constexpr std::array<std::string_view, 5> animatableKeys {
    Layer::positionKey, Layer::boundsKey, Layer::transformKey, Layer::opacityKey, Layer::backgroundColorKey,
};

// EaseInOut, and any value outside the enum, falls through to ease-in-ease-out.
TimingFunction timingFunctionForCurve(ViewAnimationCurve curve)
{
    switch (curve) {
    case ViewAnimationCurve::EaseIn: return TimingFunction::easeIn();
    case ViewAnimationCurve::EaseOut: return TimingFunction::easeOut();
    case ViewAnimationCurve::Linear: return TimingFunction::linear();
    case ViewAnimationCurve::EaseInOut: break;
    }
    return TimingFunction::easeInEaseOut();
}

// The layer is held weakly, so a block never keeps a layer alive. A layer gone by commit is
// skipped. The key is the animatableKeys entry, not the caller's string.
struct RecordedChange {
    std::weak_ptr<Layer> layer;
    std::string_view key;
    AnimationKeyPath keyPath;
    // The value before the block's first change of this key, or the on-screen value when the block
    // begins from the current state.
    AnimationValue from;
};

// One block, from beginAnimations() until its last animation stops. Its animations keep it alive.
class AnimationBlock : public std::enable_shared_from_this<AnimationBlock> {
public:
    std::string identifier;
    std::any context;
    double duration {ViewAnimation::defaultDuration};
    double delay {0};
    ViewAnimationCurve curve {ViewAnimationCurve::EaseInOut};
    bool beginsFromCurrentState {false};
    // Needed because an empty weak_ptr also counts as expired: without this flag, a block with no
    // delegate would never call its handler.
    bool hasDelegate {false};
    std::weak_ptr<const void> delegate;
    ViewAnimation::DidStopHandler didStop;

    ViewAnimationTransition transition {ViewAnimationTransition::None};
    std::weak_ptr<View> transitionView;
    std::shared_ptr<const Image> transitionSnapshot;

    // Filled by record() while the block is open and emptied by commit(), whether or not anything
    // animated.
    std::vector<RecordedChange> changes;

    void record(Layer& layer, std::string_view key);
    void commit();

private:
    void startAnimation(Layer& layer, std::shared_ptr<Animation> animation, std::string key, bool counted);
    void startTransition(View& container);
    void animationStopped(bool finished);
    void finish();

    // The count of counted animations not yet stopped. Only the container of a transition and the
    // value animations are counted.
    int m_running {0};
    bool m_allFinished {true};
    // Guards finish() against a second run, for example from a posted finish racing a stop.
    bool m_finished {false};
    std::shared_ptr<View> m_snapshotView;
};

// The stack of open blocks, innermost last. previousObserver is the observer that was in place
// before the outermost block and is restored around each commit.
struct BlockState {
    std::vector<std::shared_ptr<AnimationBlock>> open;
    bool enabled {true};
    LayerObserver* previousObserver {nullptr};
};

BlockState& blocks()
{
    static BlockState state;
    return state;
}

AnimationBlock* innermostBlock()
{
    auto& open = blocks().open;
    return open.empty() ? nullptr : open.back().get();
}

// Told of every model change while a block is open.
class BlockRecorder final : public LayerObserver {
public:
    // Changes made while animations are disabled are not recorded, so commit has nothing to
    // animate for them.
    void layerWillChange(Layer& layer, std::string_view key) override
    {
        if (auto* block = innermostBlock(); block && blocks().enabled)
            block->record(layer, key);
    }
};

BlockRecorder& recorder()
{
    static BlockRecorder instance;
    return instance;
}

// The observer calls this before the change, so modelValues() still holds the old value here.
void AnimationBlock::record(Layer& layer, std::string_view key)
{
    auto found = std::find(animatableKeys.begin(), animatableKeys.end(), key);
    if (found == animatableKeys.end())
        return;
    auto weak = layer.weak_from_this();
    // Layers not owned by a shared_ptr cannot be held weakly and are never animated.
    if (weak.expired())
        return;
    // The first change in the block holds the old value.
    for (auto& change : changes) {
        if (change.key == *found && change.layer.lock().get() == &layer)
            return;
    }
    AnimationKeyPath keyPath(*found);
    // If the key cannot be read, no change is recorded and the value just jumps.
    auto old = keyPath.read(beginsFromCurrentState ? layer.presentationValues() : layer.modelValues());
    if (old)
        changes.push_back({std::move(weak), *found, keyPath, *old});
}

void AnimationBlock::commit()
{
    // A duration of 0, a negative duration or NaN starts no animations, but the stop handler is
    // still posted below.
    bool animates = blocks().enabled && duration > 0 && std::isfinite(duration);
    if (animates) {
        // One begin time for everything the block starts.
        Transaction::Scope transaction;
        for (auto& change : changes) {
            auto layer = change.layer.lock();
            if (!layer)
                continue;
            auto to = change.keyPath.read(layer->modelValues());
            // A value set and then set back within the block compares equal and is skipped.
            if (!to || *to == change.from)
                continue;
            auto animation = BasicAnimation::animationWithKeyPath(change.key);
            animation->setFromValue(change.from);
            animation->setToValue(*to);
            startAnimation(*layer, std::move(animation), std::string(change.key), true);
        }
        if (auto container = transitionView.lock(); container && transition != ViewAnimationTransition::None)
            startTransition(*container);
    }
    changes.clear();
    // With nothing running, finish is posted rather than called, so the handler never runs inside
    // commitAnimations(). protectedThis keeps the block alive until then.
    if (m_running == 0) {
        RunLoop::main().post([protectedThis = shared_from_this()] { protectedThis->finish(); });
    }
}

void AnimationBlock::startAnimation(Layer& layer, std::shared_ptr<Animation> animation, std::string key, bool counted)
{
    animation->setDuration(duration);
    animation->setTimingFunction(timingFunctionForCurve(curve));
    // A delay of zero or less, or a non-finite delay, starts the animation at once.
    if (delay > 0 && std::isfinite(delay)) {
        animation->setBeginTime(Animation::currentMediaTime() + delay);
        // Until it starts, the old value stays on screen.
        animation->setFillMode(FillMode::Backwards);
    }
    if (counted) {
        ++m_running;
        // The handler holds the block, so the block lives until its last counted animation stops.
        animation->setStopHandler([protectedThis = shared_from_this()](Animation&, bool finished) {
            protectedThis->animationStopped(finished);
        });
    }
    layer.addAnimation(std::move(animation), std::move(key));
}

void AnimationBlock::startTransition(View& container)
{
    using Part = TransitionAnimation::Part;
    // Taken before the snapshot view is added, so the snapshot view gets only the outgoing part.
    auto incoming = container.subviews();
    if (transitionSnapshot) {
        m_snapshotView = std::make_shared<TransitionSnapshotView>(container.bounds(), transitionSnapshot);
        container.addSubview(m_snapshotView);
        startAnimation(m_snapshotView->layer(),
                       std::make_shared<TransitionAnimation>(transition, Part::OutgoingContent), transitionContentKey,
                       false);
    }
    for (auto& subview : incoming) {
        startAnimation(subview->layer(), std::make_shared<TransitionAnimation>(transition, Part::IncomingContent),
                       transitionContentKey, false);
    }
    // Only the container's turn is counted, so the block finishes when it stops, whatever the
    // content animations do.
    startAnimation(container.layer(), std::make_shared<TransitionAnimation>(transition, Part::Container), transitionKey,
                   true);
}

void AnimationBlock::animationStopped(bool finished)
{
    // A single animation stopped early makes the whole block report false.
    m_allFinished = m_allFinished && finished;
    if (--m_running == 0)
        finish();
}

void AnimationBlock::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // The snapshot view is removed even when the handler is then skipped for a vanished delegate.
    if (auto snapshotView = std::move(m_snapshotView))
        snapshotView->removeFromSuperview();
    if (hasDelegate && delegate.expired())
        return;
    if (didStop) {
        // Moved out so the handler runs at most once and what it captures is released after it
        // runs.
        auto handler = std::move(didStop);
        handler(identifier, m_allFinished, context);
    }
}

} // namespace

void ViewAnimation::beginAnimations(std::string animationID, std::any context)
{
    auto& state = blocks();
    // The recorder is installed only for the outermost block, saving whatever observer was there.
    if (state.open.empty()) {
        state.previousObserver = Layer::observer();
        Layer::setObserver(&recorder());
    }
    // Each block starts with default settings and inherits nothing from an enclosing block.
    auto block = std::make_shared<AnimationBlock>();
    block->identifier = std::move(animationID);
    block->context = std::move(context);
    state.open.push_back(std::move(block));
}

void ViewAnimation::commitAnimations()
{
    auto& state = blocks();
    if (state.open.empty())
        return;
    // After the pop, only a posted finish or counted stop handlers keep the block alive.
    auto block = std::move(state.open.back());
    state.open.pop_back();
    // What the commit itself changes (a transition's picture of the old content) is no change of an
    // enclosing block.
    Layer::setObserver(state.previousObserver);
    block->commit();
    if (!state.open.empty())
        Layer::setObserver(&recorder());
}

// Stored unchecked; commit() treats a duration that is not positive and finite as no animation.
void ViewAnimation::setAnimationDuration(double seconds)
{
    if (auto* block = innermostBlock())
        block->duration = seconds;
}

// Stored unchecked; startAnimation() ignores a delay that is not positive and finite.
void ViewAnimation::setAnimationDelay(double seconds)
{
    if (auto* block = innermostBlock())
        block->delay = seconds;
}

void ViewAnimation::setAnimationCurve(ViewAnimationCurve curve)
{
    if (auto* block = innermostBlock())
        block->curve = curve;
}

void ViewAnimation::setAnimationBeginsFromCurrentState(bool fromCurrentState)
{
    if (auto* block = innermostBlock())
        block->beginsFromCurrentState = fromCurrentState;
}

// Passing an empty weak_ptr counts as a delegate that is already gone, which suppresses the
// handler.
void ViewAnimation::setAnimationDelegate(std::weak_ptr<const void> delegate)
{
    if (auto* block = innermostBlock()) {
        block->hasDelegate = true;
        block->delegate = std::move(delegate);
    }
}

void ViewAnimation::setAnimationDidStopHandler(DidStopHandler handler)
{
    if (auto* block = innermostBlock())
        block->didStop = std::move(handler);
}

// The cache flag has no effect; the old content is always pictured.
void ViewAnimation::setAnimationTransition(ViewAnimationTransition transition, View& view, bool cache)
{
    (void)cache;
    auto* block = innermostBlock();
    if (!block)
        return;
    block->transition = transition;
    block->transitionView = view.weak_from_this();
    // A second call in the same block replaces the first, including its picture.
    block->transitionSnapshot.reset();
    // With empty bounds no picture is taken. The container and incoming content still turn, but no
    // outgoing content is shown.
    if (transition == ViewAnimationTransition::None || view.bounds().isEmpty())
        return;
    // The old content as it is shown now, in the view's own coordinates.
    ImageContext snapshot(view.bounds().size);
    view.layer().renderInContext(snapshot.context());
    block->transitionSnapshot = snapshot.takeImage();
}

// One global flag, checked both when changes are recorded and at commit.
void ViewAnimation::setAnimationsEnabled(bool enabled)
{
    blocks().enabled = enabled;
}

bool ViewAnimation::areAnimationsEnabled()
{
    return blocks().enabled;
}

bool ViewAnimation::isInsideAnimationBlock()
{
    return !blocks().open.empty();
}

} // namespace platform
