#pragma once

// The window's answer to the capture's question "which of these links answer with a picture?":
// a quick probe of each over the download's own session (its cookies, and the Referer and
// identity a download of a picture found on the page would send), with the download's limits on
// parallel requests, a short time limit, and an end as soon as the window closes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picking/picture_links.h"

namespace vantrel::download {
class ProbeRunner;
}

namespace vantrel::app {

class AdaptedWindow;

class PictureLinkProbe final : public picking::PictureLinkCheck {
  public:
    // How long the capture waits for all the answers of one question; later ones are Unknown.
    static constexpr int kTimeLimitSeconds = 8;

    explicit PictureLinkProbe(AdaptedWindow& window);
    ~PictureLinkProbe() override;

    std::optional<std::vector<picking::LinkAnswer>> AnswersWithPicture(
        const std::vector<std::string>& addresses, const std::string& page) override;

  private:
    struct Answers;
    AdaptedWindow& window_;
    std::shared_ptr<Answers> answers_;
    std::unique_ptr<download::ProbeRunner> runner_;
};

}  // namespace vantrel::app
