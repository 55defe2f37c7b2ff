#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics_service.h"
#include "web/fnv1a.h"

namespace linetrail::web {

// Keeps the run's interrupt trace, one line per served call in call order, exactly
// as the native host writes it:
//   move_to X Y COLOUR     for function 23h
//   line_to X Y            for function 24h
// and its FNV-1a 64 digest, so a page can be checked against a native run.
class TraceRecorder final : public graphics::ServiceObserver {
  public:
    TraceRecorder() = default;

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::uint64_t digest() const { return digest_; }
    // The digest as 16 lower-case hexadecimal digits.
    [[nodiscard]] std::string digest_hex() const;
    [[nodiscard]] std::uint32_t calls() const { return calls_; }

  private:
    std::string text_;
    std::uint64_t digest_ = FNV1A_OFFSET;
    std::uint32_t calls_ = 0;
};

}  // namespace linetrail::web
