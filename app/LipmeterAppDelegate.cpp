/*
 * Builds the app's whole interface in code and puts it on screen at launch. loadInterface creates
 * a window the size of the main screen and a controller whose hidden pink view holds the title,
 * the verdict label, the lips, a hidden kiss picture on the same frame and a spinner. It hands the
 * label, the kiss and the spinner to the controller, then wakes it. The window receives the
 * controller's view only in applicationDidFinishLaunching, so loadInterface has to run before
 * launch finishes.
 */
#include "app/LipmeterAppDelegate.h"

#include "app/LipmeterViewController.h"
#include "app/LipsPicture.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace lipmeter {

namespace {

// The screen's layout, in the controller's view (320 x 460 under the status bar).
constexpr platform::Rect kScreenViewFrame {{0, 20}, {320, 460}};
// These frames are in the view's own coordinates, so each one sits 20 points lower on the screen.
constexpr platform::Rect kTitleFrame {{20, 16}, {280, 30}};
constexpr platform::Rect kVerdictFrame {{20, 52}, {280, 110}};
constexpr platform::Rect kLipsFrame {{50, 190}, {220, 120}};
constexpr platform::Point kSpinnerCenter {160, 340};
constexpr platform::Color kBackground {0.99, 0.89, 0.91, 1};
constexpr platform::Color kTextColor {0.45, 0.05, 0.15, 1};

} // namespace

std::shared_ptr<LipmeterAppDelegate> LipmeterAppDelegate::loadInterface()
{
    auto delegate = std::make_shared<LipmeterAppDelegate>();
    delegate->m_window = std::make_shared<platform::Window>(platform::Screen::main().bounds());

    auto controller = std::make_shared<LipmeterViewController>();
    auto view = std::make_shared<platform::View>(kScreenViewFrame);
    view->setBackgroundColor(kBackground);
    // Stays hidden until awakeFromNib, or a received ad, unhides it.
    view->setHidden(true);
    controller->setView(view);

    auto title = std::make_shared<platform::Label>(kTitleFrame);
    title->setText("Touch the lips");
    title->setFont(platform::Font::boldSystemFontOfSize(22));
    title->setTextColor(kTextColor);
    title->setTextAlignment(platform::TextAlignment::Center);
    // No background colour of its own, so the view's pink shows behind the text.
    title->setBackgroundColor(std::nullopt);
    view->addSubview(title);

    auto love = std::make_shared<platform::Label>(kVerdictFrame);
    love->setFont(platform::Font::systemFontOfSize(17));
    love->setTextColor(kTextColor);
    love->setTextAlignment(platform::TextAlignment::Center);
    love->setNumberOfLines(0);
    love->setBackgroundColor(std::nullopt);
    view->addSubview(love);
    controller->setLove(love);

    // The lips are part of the background; touches fall through to the controller.
    auto lips = std::make_shared<platform::ImageView>(LipsPicture::lips());
    lips->setFrame(kLipsFrame);
    lips->setUserInteractionEnabled(false);
    view->addSubview(lips);

    auto kiss = std::make_shared<platform::ImageView>(LipsPicture::kiss());
    kiss->setFrame(kLipsFrame);
    kiss->setUserInteractionEnabled(false);
    // Lies over the lips on the same frame; touchesBegan shows it while a single tap is held, and
    // touchesEnded hides it again.
    kiss->setHidden(true);
    view->addSubview(kiss);
    controller->setKiss(kiss);

    auto spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
    spinner->setCenter(kSpinnerCenter);
    // Invisible until a finished tap starts it, and again once the verdict timer stops it.
    spinner->setHidesWhenStopped(true);
    view->addSubview(spinner);
    controller->setTtt(spinner);

    delegate->m_viewController = controller;
    // Called last because it unhides the view and asks for a banner with the controller as
    // delegate, so every outlet must already be set.
    controller->awakeFromNib();
    return delegate;
}

LipmeterAppDelegate::~LipmeterAppDelegate()
{
    m_viewController.reset();
    m_window.reset();
}

void LipmeterAppDelegate::applicationDidFinishLaunching(platform::Application&)
{
    // Relies on loadInterface having set both members; the view joins the window only at this
    // point.
    m_window->addSubview(m_viewController->view());
    m_window->makeKeyAndVisible();
}

} // namespace lipmeter
