#pragma once
// The system's power request while the program runs: the system and the
// display stay on as long as the object lives.

#include <memory>

namespace tava_test_gui {

class PowerRequest {
public:
    /// Makes a power request with the program's reason and sets it for the
    /// system and the display. The calls' results are ignored; a request
    /// the system refused is never closed.
    PowerRequest();
    /// Clears both types of the request and closes it.
    ~PowerRequest();
    PowerRequest(const PowerRequest&) = delete;
    PowerRequest& operator=(const PowerRequest&) = delete;

private:
    struct Request;
    std::unique_ptr<Request> request_;
};

}  // namespace tava_test_gui
