#pragma once

#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "platform/interrupts.h"
#include "platform/registers.h"

namespace linetrail::graphics {

// The function numbers the service answers, passed in AH.
enum class VideoFunction : std::uint8_t {
    MoveTo = 0x23,  // CX = x, DX = y, AL = colour: set the current point and colour
    LineTo = 0x24,  // CX = x, DX = y: line from the current point to (x, y)
};

// One call the service carried out, as an observer sees it.
struct ServedCall {
    VideoFunction function = VideoFunction::MoveTo;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t colour = 0;  // AL for MoveTo; the current colour used by LineTo
    friend constexpr bool operator==(const ServedCall&, const ServedCall&) = default;
};

class GraphicsService;

// Sees every call after the service has carried it out, with the screen as it is then.
// An observer is never called once it is destroyed: it detaches itself from every
// service it is still attached to, and a service that goes first lets go of it. An
// observer is not copied or moved: a service holds it by its address.
class ServiceObserver {
  public:
    virtual ~ServiceObserver();
    virtual void call_served(const ServedCall& call, const Framebuffer& screen) = 0;

    ServiceObserver(const ServiceObserver&) = delete;
    ServiceObserver& operator=(const ServiceObserver&) = delete;
    ServiceObserver(ServiceObserver&&) = delete;
    ServiceObserver& operator=(ServiceObserver&&) = delete;

  protected:
    ServiceObserver() = default;

  private:
    friend class GraphicsService;
    std::vector<GraphicsService*> services_;  // once for each attachment
};

// The graphics service behind video interrupt 10h, drawing on the 720 x 348 screen.
//
//  * Function 23h sets the current point to (CX, DX) and the current colour to AL.
//    It plots nothing.
//  * Function 24h draws the line from the current point to (CX, DX), both ends
//    included (see draw_line for exactly which pixels), in the current colour, and
//    then makes (CX, DX) the current point, so consecutive 24h calls draw a polyline.
//  * Colour 0 clears pixels; every other colour (1..255) lights them: the screen has
//    one bit per pixel.
//  * CX and DX are read as signed 16-bit values. Lines reaching off the screen are
//    clipped to it; nothing is ever written outside the framebuffer.
//  * Any other function number does nothing. No register is changed by any call.
//  * Before the first 23h the current point is (0, 0) and the colour is 0.
class GraphicsService {
  public:
    GraphicsService() = default;

    GraphicsService(const GraphicsService&) = delete;
    GraphicsService& operator=(const GraphicsService&) = delete;
    GraphicsService(GraphicsService&&) = delete;
    GraphicsService& operator=(GraphicsService&&) = delete;
    ~GraphicsService();

    // The vector to install at interrupt 10h; it stays valid while the service lives.
    [[nodiscard]] platform::InterruptVector vector();

    void serve(platform::RegisterFrame& frame);

    // Observers are called in the order they were attached. Destroying an observer
    // detaches it; detaching one not attached does nothing.
    void attach(ServiceObserver& observer);
    void detach(ServiceObserver& observer);

    // Back to the power-on state: a dark screen, the current point (0, 0) and colour
    // 0. Observers stay attached and are not told.
    void reset();

    [[nodiscard]] const Framebuffer& screen() const { return screen_; }
    [[nodiscard]] Point current_point() const { return current_point_; }
    [[nodiscard]] std::uint8_t current_colour() const { return current_colour_; }

  private:
    static platform::RegisterFrame handle(void* context, platform::RegisterFrame frame);
    // Out of line, so that a 23h call, which draws nothing, saves no registers. The
    // end comes as one packed value, so that it is widened once, by the caller.
    [[gnu::noinline]] void draw_to(Point to);
    // Out of line: the drawing path only tests whether anyone is attached.
    [[gnu::noinline]] void notify(VideoFunction function);

    Framebuffer screen_;
    Point current_point_;
    std::uint8_t current_colour_ = 0;
    std::vector<ServiceObserver*> observers_;
};

// One observer attached to a service for this object's lifetime: attached on
// construction, detached on destruction. Declared after the observer it names, it
// goes first, so the service never holds an observer that no longer exists.
class Attachment {
  public:
    Attachment(GraphicsService& service, ServiceObserver& observer)
        : service_(service), observer_(observer) {
        service_.attach(observer_);
    }
    ~Attachment() { service_.detach(observer_); }

    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    Attachment(Attachment&&) = delete;
    Attachment& operator=(Attachment&&) = delete;

  private:
    GraphicsService& service_;
    ServiceObserver& observer_;
};

}  // namespace linetrail::graphics
