#pragma once

#include <future>

// Reading the system's font configuration (several hundred configuration files) and filling the
// toolkit's font database from it is the largest single piece of a window's start, and the first
// widget that measures text waits for it. Both are done here on threads beside the start: the
// configuration from the first moment, the database once the application object exists. The
// toolkit's font database locks itself, so a widget that measures text before the database is
// filled waits for it rather than filling it a second time.
class FontWarmUp {
public:
    // Starts reading the configuration.
    FontWarmUp();
    // Waits for whatever is still running.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Fills the toolkit's font database on a thread of its own once the configuration is read.
    // Call once the application object exists, and keep the answer until before that object is
    // destroyed: releasing it waits for the filling, which uses the application's platform.
    [[nodiscard]] std::future<void> FillToolkitDatabase();
    // Returns once the configuration is read: until then, a font lookup on another thread would
    // read it again for itself.
    void WaitForConfiguration();

private:
    std::shared_future<void> configuration_;
};
