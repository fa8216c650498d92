// banner-in-gtk: an ordinary GTK 4 window with a label, a button and an Orvex banner below them.
//
//   banner-in-gtk [--ad-server URL] [--until-first-ad]
//
// The ad network comes from --ad-server, or ORVEX_AD_SERVER and ORVEX_MEDIA_SERVER. With
// --until-first-ad the program quits once its first ad has arrived (status 0) or failed (status 1).

#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexServerSettings.h"
#include "ads/core/OrvexView.h"
#include "platform/base/ApplicationId.h"
#include "platform/base/GLibPtr.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kUsage = "usage: banner-in-gtk [--ad-server URL] [--until-first-ad]\n";
constexpr const char* kApplicationId = "net.orvex.examples.BannerInGtk";
// A banner that has not arrived by then will not: the client gives up on its own well before.
constexpr unsigned kFirstAdTimeoutSeconds = 90;

class BannerExample final : public orvex::OrvexDelegate {
public:
    explicit BannerExample(bool quitOnFirstAd)
        : m_quitOnFirstAd(quitOnFirstAd)
    {
    }

    // The ad client's one question that must be answered: whose ads these are.
    std::string publisherId() override { return "banner-in-gtk"; }

    void didReceiveAd(orvex::OrvexView& banner) override
    {
        // Shown once there is something to show.
        banner.setFrame(orvex::OrvexView::kInitialFrame);
        m_window->addSubview(m_banner);
        gtk_label_set_text(m_status, "An ad arrived.");
        std::puts("banner-in-gtk: the first ad arrived");
        if (m_quitOnFirstAd) {
            // Quit after the banner has been drawn once in the window.
            m_host->setFirstFrameHandler([this] { quit(0); });
            gtk_widget_queue_draw(m_host->widget());
        }
    }

    void didFailToReceiveAd(orvex::OrvexView&) override
    {
        gtk_label_set_text(m_status, "No ad: is the ad network running? (see ORVEX_AD_SERVER)");
        std::puts("banner-in-gtk: the first ad failed");
        if (m_quitOnFirstAd)
            quit(1);
    }

    void activate(GtkApplication* application)
    {
        m_application = application;

        // The banner lives in a window of the ad client's screen, showing only the banner's part.
        platform::Application::sharedApplication().setStatusBarHidden(true);
        const platform::Rect bannerFrame = orvex::OrvexView::kInitialFrame;
        m_window = std::make_shared<platform::Window>(bannerFrame);
        m_window->makeKeyAndVisible();
        m_host = std::make_unique<platform::GtkHost>(
            platform::GtkHost::Options {.scale = 1, .applicationId = kApplicationId, .visibleRect = bannerFrame});

        GtkWidget* window = gtk_application_window_new(application);
        gtk_window_set_title(GTK_WINDOW(window), "An Orvex banner in GTK");
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_start(box, 12);
        gtk_widget_set_margin_end(box, 12);
        gtk_widget_set_margin_top(box, 12);
        gtk_widget_set_margin_bottom(box, 12);

        gtk_box_append(GTK_BOX(box), gtk_label_new("These are ordinary GTK widgets; the banner is below."));
        m_status = GTK_LABEL(gtk_label_new("Waiting for the first ad..."));
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_status));
        GtkWidget* button = gtk_button_new_with_label("Show a fresh ad");
        g_signal_connect(
            button, "clicked",
            G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<BannerExample*>(self)->requestFreshAd(); }), this);
        gtk_box_append(GTK_BOX(box), button);

        GtkWidget* banner = m_host->widget();
        gtk_widget_set_halign(banner, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(box), banner);

        gtk_window_set_child(GTK_WINDOW(window), box);
        gtk_window_present(GTK_WINDOW(window));

        m_banner = orvex::OrvexView::requestAdWithDelegate(this);
        if (m_quitOnFirstAd) {
            m_timeout = g_timeout_add_seconds(
                kFirstAdTimeoutSeconds,
                +[](gpointer self) -> gboolean {
                    std::puts("banner-in-gtk: no answer about the first ad");
                    auto* example = static_cast<BannerExample*>(self);
                    example->m_timeout = 0;
                    example->quit(1);
                    return G_SOURCE_REMOVE;
                },
                this);
        }
    }

    void requestFreshAd()
    {
        if (m_banner)
            m_banner->requestFreshAd();
    }

    int exitStatus() const { return m_exitStatus; }

    // The banner goes before the host and the window it is shown in.
    void tearDown()
    {
        if (m_timeout)
            g_source_remove(std::exchange(m_timeout, 0));
        m_banner.reset();
        m_host.reset();
        m_window.reset();
    }

private:
    void quit(int status)
    {
        m_exitStatus = status;
        g_application_quit(G_APPLICATION(m_application));
    }

    bool m_quitOnFirstAd {false};
    int m_exitStatus {0};
    GtkApplication* m_application {nullptr};
    unsigned m_timeout {0};
    GtkLabel* m_status {nullptr};
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::GtkHost> m_host;
    std::shared_ptr<orvex::OrvexView> m_banner;
};

} // namespace

int main(int argc, char** argv)
{
    bool untilFirstAd = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--until-first-ad") {
            untilFirstAd = true;
        } else if (flag == "--ad-server" && i + 1 < argc) {
            orvex::OrvexServerSettings::setAdServerBaseURL(argv[++i]);
            orvex::OrvexServerSettings::setMediaServerBaseURL(argv[i]);
        } else if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    // Names the folder under $XDG_DATA_HOME where the client keeps its caches and settings.
    platform::setApplicationId("banner-in-gtk");

    BannerExample example(untilFirstAd);
    platform::GPtr<GtkApplication> application(gtk_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE));
    g_signal_connect(application.get(), "activate", G_CALLBACK(+[](GtkApplication* application, gpointer self) {
                         static_cast<BannerExample*>(self)->activate(application);
                     }),
                     &example);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(application.get()), 1, programOnly);
    example.tearDown();
    return status ? status : example.exitStatus();
}
