#include "platform/base/WorkQueue.h"
#include "tests/adcore/AdCoreFixture.h"

#include <atomic>
#include <future>

using namespace adcoretest;
using orvex::OrvexAd;

namespace {

// Keeps the shared work queue busy until opened, so that a test can act while an answer waits
// for its turn; opened at the latest when the test ends.
class WorkQueueGate {
public:
    WorkQueueGate()
    {
        auto opened = m_open.get_future().share();
        platform::WorkQueue::shared().queue([opened]() -> std::function<void()> {
            opened.wait();
            return nullptr;
        });
    }
    ~WorkQueueGate() { open(); }
    void open()
    {
        if (!std::exchange(m_isOpen, true))
            m_open.set_value();
    }

private:
    std::promise<void> m_open;
    bool m_isOpen {false};
};

// An ad waiting for its answer, whose real answer the network holds back, so that the test can
// hand it answer bytes itself at the moment it chooses.
class AdWorkTest : public AdCoreTest {
protected:
    static constexpr double kHeldBackSeconds = 60;

    std::shared_ptr<OrvexAd> adWaitingForAnswer(AdRecorder& recorder)
    {
        cacheIcons({"url"});
        adnet.setFault("/ad_source.php", AdnetFault().withDelay(kHeldBackSeconds));
        auto ad = OrvexAd::initWithAdFormat(0);
        ad->setDelegate(&m_host);
        ad->setAdDelegate(&recorder);
        ad->request();
        EXPECT_EQ(ad->state(), orvex::OrvexAdStateWaitingForAnswer);
        return ad;
    }

    platform::Data textAnswer() const
    {
        std::string answer
            = R"({"text":"Kiss better","6":"url","204":"/static/iphone/ads/lips-icon.png","jsonp_url":")";
        answer += adnet.url("/click/text-url") + R"("})";
        return platform::dataFromString(answer);
    }

    // Waits on `loop` until every job queued on the shared work queue before this call has run.
    static bool drainWorkQueue(platform::SimulatedRunLoop& loop)
    {
        bool drained = false;
        platform::WorkQueue::shared().dispatch([] { return true; }, [&drained](bool) { drained = true; });
        return loop.runUntil([&] { return drained; }, kNetworkTimeout);
    }

private:
    TestHost m_host {TestHost::askingFor("text-url")};
};

TEST_F(AdWorkTest, AnswerGoesBackOnlyToTheLoopItWasDecodedFor)
{
    AdRecorder recorder;
    auto ad = adWaitingForAnswer(recorder);
    ad->loadAdWithData(textAnswer());
    {
        // The loop is replaced while the answer is decoded; the replacement never sees it.
        platform::ScopedSimulatedRunLoop replacement;
        ASSERT_TRUE(drainWorkQueue(*replacement));
        replacement->runUntilIdle();
        EXPECT_EQ(ad->state(), orvex::OrvexAdStateWaitingForAnswer);
        EXPECT_FALSE(recorder.ended());
    }
    // Back on the loop it was queued from, the answer is read and the ad's picture fetched (the
    // ad request the network holds back keeps it from being ready).
    ASSERT_TRUE(waitFor([&] { return ad->userImage() != nullptr; })) << ad->description();
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateLoadingImages);
    EXPECT_EQ(ad->text(), "Kiss better");
}

TEST_F(AdWorkTest, AnswerForADestroyedLoopOrADroppedAdIsNeverDelivered)
{
    AdRecorder recorder;
    auto ad = adWaitingForAnswer(recorder);
    AdRecorder droppedRecorder;
    auto dropped = adWaitingForAnswer(droppedRecorder);
    std::weak_ptr<OrvexAd> droppedWatch = dropped;
    {
        WorkQueueGate gate;
        dropped->loadAdWithData(textAnswer());
        dropped.reset();
        {
            // Queued from a loop that is destroyed before the answer is decoded.
            auto doomed = std::make_shared<platform::SimulatedRunLoop>();
            auto previous = platform::RunLoop::setMain(doomed);
            ad->loadAdWithData(textAnswer());
            platform::RunLoop::setMain(std::move(previous));
        }
    }
    ASSERT_TRUE(drainWorkQueue(*loop));
    settle();
    EXPECT_TRUE(droppedWatch.expired());
    EXPECT_FALSE(droppedRecorder.ended());
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateWaitingForAnswer);
    EXPECT_FALSE(recorder.ended());
}

// A failed download leaves the ad's books at once, whatever the ad's state when it fails.
TEST_F(AdCoreTest, FailedDownloadsLeaveTheAdAtOnce)
{
    auto host = TestHost::askingFor("text-url");
    cacheIcons({"url"});

    // Its picture fails while the ad loads.
    {
        adnet.setFault("/static/iphone/ads/*", AdnetFault().withStatus(404).withTimes(1));
        AdRecorder recorder;
        auto ad = loadAd(host, recorder);
        EXPECT_EQ(recorder.failures, 1);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }

    AdRecorder recorder;
    auto ad = loadAd(host, recorder);
    ASSERT_EQ(recorder.loads, 1);
    const std::string clickPath = platform::URL::fromString(ad->jsonpUrl())->path();

    // A click fails.
    adnet.setFault(clickPath, AdnetFault().withStatus(500).withTimes(1));
    ad->click();
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 1; }));
    EXPECT_EQ(recorder.clickFailures, 1);
    EXPECT_EQ(ad->activeDownloadCount(), 0u);

    // Two clicks at once: the quicker one ends the click; the slower one fails once the ad is ready
    // again and is not reported.
    adnet.setFault(clickPath, AdnetFault().withStatus(500).withTimes(1).withDelay(0.2));
    ad->click();
    ad->click();
    ASSERT_EQ(ad->activeDownloadCount(), 2u);
    ASSERT_TRUE(waitFor([&] { return recorder.clicksEnded() == 2; }));
    EXPECT_EQ(recorder.clickSuccesses, 1);
    ASSERT_TRUE(waitFor([&] { return ad->activeDownloadCount() == 0; })) << ad->description();
    settle();
    EXPECT_EQ(recorder.clicksEnded(), 2);
    EXPECT_EQ(ad->state(), orvex::OrvexAdStateReady);

    // Its pixels fail.
    adnet.setFault("/pixel/*", AdnetFault().withStatus(500));
    ad->loadAccountingPixel();
    std::weak_ptr<OrvexAd> watch = ad;
    ad.reset();
    ASSERT_TRUE(waitFor([&] { return watch.expired(); })) << "the failed pixels let go of the ad";
}

} // namespace
