/*
 * Answers the capture's question of which links give a picture by probing every address at once
 * with a download::ProbeRunner and blocking the GUI thread in short responsive waits until all
 * answers are in, the time limit passes or the window ends. The runner is created on the first
 * call and reused. Its callback runs on the probe threads and writes into the shared Answers under
 * its mutex, while AnswersWithPicture polls the same struct. A question number, raised at each
 * call and carried in each job's address field, keeps late answers from an earlier call out of the
 * current result.
 */
#include "app/window/picture_link_probe.h"

#include <QElapsedTimer>
#include <mutex>

#include "app/core/options.h"
#include "app/window/adapted_window.h"
#include "download/picture_request.h"
#include "download/probe_runner.h"

namespace vantrel::app {

namespace {

// How often the wait looks whether every answer is in.
constexpr int kPollMs = 15;

// Facts that never settled give Unknown. Settled facts with no NotPicture reason give Picture, and
// any other reason gives NotPicture.
picking::LinkAnswer AnswerOf(const pictures::PictureFacts& facts) {
    if (!facts.settled) return picking::LinkAnswer::Unknown;
    return facts.notPicture == pictures::NotPicture::None ? picking::LinkAnswer::Picture
                                                          : picking::LinkAnswer::NotPicture;
}

}  // namespace

// Filled on the probes' threads, read on the GUI thread; a question's answers are keyed by the
// position of the address in it (the job's address field carries it).
struct PictureLinkProbe::Answers {
    // Guards every field below, because the callback writes them on probe threads and the GUI
    // thread reads them.
    std::mutex mutex;
    // One slot per asked address, in the order asked; a slot stays Unknown until its answer
    // arrives.
    std::vector<picking::LinkAnswer> answers;
    std::size_t received = 0;
    unsigned question = 0;
};

PictureLinkProbe::PictureLinkProbe(AdaptedWindow& window)
    : window_(window), answers_(std::make_shared<Answers>()) {}

PictureLinkProbe::~PictureLinkProbe() = default;

std::optional<std::vector<picking::LinkAnswer>> PictureLinkProbe::AnswersWithPicture(
    const std::vector<std::string>& addresses, const std::string& page) {
    // A window that is already closing gets no probe and no answers at all.
    if (window_.Waits().Ended()) return std::nullopt;
    if (!runner_) {
        // The callback holds its own reference to the Answers struct rather than to the probe.
        runner_ = std::make_unique<download::ProbeRunner>(
            [answers = answers_](const download::ProbeJob& job,
                                 const download::ProbeResult& result) {
                const std::lock_guard<std::mutex> lock(answers->mutex);
                // "question:position"; an answer to an earlier question is dropped.
                const std::size_t colon = job.address.find(':');
                // Example: after a second call, a late answer tagged "1:0" no longer matches
                // question 2 and is ignored.
                if (std::stoul(job.address.substr(0, colon)) != answers->question) return;
                const std::size_t at = std::stoul(job.address.substr(colon + 1));
                if (at >= answers->answers.size()) return;
                answers->answers[at] = AnswerOf(result.facts);
                ++answers->received;
            });
    }
    // Limits are read from the options at every call, so a change on the options page applies to
    // the next question.
    const Options& options = window_.OptionStore();
    download::Parallelism limits;
    limits.total = static_cast<int>(options.Get(IntKey("同时下载数")));
    limits.perHost = static_cast<int>(options.Get(IntKey("每个网站最多")));
    runner_->SetLimits(limits);
    runner_->SetTimeLimit(kTimeLimitSeconds);

    unsigned question = 0;
    {
        const std::lock_guard<std::mutex> lock(answers_->mutex);
        // Raising the number before any job is added means every job of this call carries the new
        // number.
        question = ++answers_->question;
        // Resetting slots and count inside the same lock keeps the callback from mixing this
        // question with the last.
        answers_->answers.assign(addresses.size(), picking::LinkAnswer::Unknown);
        answers_->received = 0;
    }
    const download::RequestIdentity identity = window_.PictureRequestIdentity();
    std::vector<download::ProbeJob> jobs;
    // The job's address field is "question:position", which the callback parses. The second field
    // is the real address, and the headers are those a download of this picture found on `page`
    // would send.
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        pictures::PictureRecord record;
        record.address = addresses[i];
        record.page = page;
        jobs.push_back({std::to_string(question) + ":" + std::to_string(i), addresses[i],
                        download::PictureRequestHeaders(record, identity)});
    }
    runner_->Add(std::move(jobs));

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(answers_->mutex);
            // With no addresses, 0 >= 0 holds and an empty vector returns on the first check.
            if (answers_->received >= addresses.size()) return answers_->answers;
        }
        // After kTimeLimitSeconds * 1000 ms (8000), the loop stops waiting even if answers are
        // missing.
        if (clock.elapsed() >= kTimeLimitSeconds * 1000) break;
        // A wait ends false once the window's waits are ended, so the probes are cancelled and the
        // caller gets no answers.
        if (!window_.Waits().Wait(kPollMs)) {
            runner_->Cancel();
            return std::nullopt;
        }
    }
    // Addresses that did not answer in time keep Unknown in the returned copy.
    runner_->Cancel();
    const std::lock_guard<std::mutex> lock(answers_->mutex);
    return answers_->answers;
}

}  // namespace vantrel::app
