// tava-service-standin: the loopback stand-in of the report and
// device-validation services, with the development deployment's keys and
// the build's development certificate.
//
//   tava-service-standin [--port N] [--reports DIR] [--cert PEM --key PEM]
//                        [--status N [--body TEXT]] [--delay-ms N] [--silent]
//                        [--redirect URL]
//
// It serves until it is ended (Ctrl-C).

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tava_deployment/settings.hpp"
#include "tava_standin/server.hpp"

namespace {

// Reads the whole file as bytes. A path that cannot be opened gives an empty string, which
// Server::start then reports as a certificate or key it cannot read.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written only by the SIGINT and SIGTERM handlers and polled by the wait loop below; sig_atomic_t
// keeps each read and write whole even when a signal lands between them.
volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
    // The certificate directory is fixed at build time; --cert and --key replace either file on
    // its own.
    std::string devca = TAVA_DEVCA_DIR;
    std::string cert = devca + "/server.pem";
    std::string key = devca + "/server-key.pem";
    tava_standin::Config config;
    config.port = 18443;
    tava_standin::Behaviour behaviour;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Takes the following argument as this flag's value and moves i past it. A flag at the end
        // of the list has no value, so the process ends with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") {
            config.port = std::stoi(next());
        } else if (a == "--reports") {
            config.reports_dir = next();
        } else if (a == "--cert") {
            cert = next();
        } else if (a == "--key") {
            key = next();
        } else if (a == "--status") {
            behaviour.status = std::stoi(next());
        } else if (a == "--body") {
            behaviour.body = next();
        } else if (a == "--delay-ms") {
            behaviour.delay = std::chrono::milliseconds(std::stoi(next()));
        } else if (a == "--silent") {
            behaviour.silent = true;
        } else if (a == "--redirect") {
            behaviour.redirect_to = next();
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // The Secret objects end at the block's close, once their text and bytes have been copied into
    // the config.
    const auto& settings = tava_deployment::compiled();
    config.cert_pem = read_file(cert);
    config.key_pem = read_file(key);
    {
        tava_deployment::Secret access = tava_deployment::unmask(settings.report_key);
        config.access_key = std::string(access.text());
        tava_deployment::Secret signing = tava_deployment::unmask(settings.signing_key);
        config.signing_key.assign(signing.bytes().begin(), signing.bytes().end());
    }
    config.access_id = settings.access_id;
    // From here the server answers on its own thread. Start fails with a text when the certificate
    // or key cannot be read or the port cannot be bound.
    auto server = tava_standin::Server::start(config);
    if (!server) {
        std::fprintf(stderr, "tava-service-standin: %s\n", server.error().c_str());
        return 1;
    }
    (*server)->set_behaviour(behaviour);
    std::printf("Serving on %s\n", (*server)->base_url().c_str());
    std::fflush(stdout);
    // The lambdas capture nothing, so they convert to the plain function pointers that std::signal
    // takes.
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    sigset_t none;
    sigemptyset(&none);
    // sigsuspend with an empty mask sleeps until some signal is handled. The flag is checked again
    // each time because signals other than these two also wake it.
    while (g_stop == 0) {
        sigsuspend(&none);
    }
    (*server)->stop();
    return 0;
}
