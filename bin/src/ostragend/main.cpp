/*
 * Starts the daemon: reads the options, seeds rand and initializes the framework's agent and data
 * factory, runs the worker, then finalizes them in reverse order and exits with the worker's
 * status.
 */
#include "bin/src/ostragend/ostragend.h"

#include "ostra/OstraFunctionalityAgent.h"
#include "ostra/OstraMsgFactory.h"
#include "ostra/OstraProcTitle.h"
#include "ostra/OstraSecurityMLocal.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    int const parsed = parse_options(argc, argv);
    // Options errors return before anything is initialized.
    if (parsed != 0) return parsed;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Ostra::initOstraFunctionalityAgent();
    Ostra::OstraSecurityMLocal::DataFactory::initialize();
    Ostra::set_original_argv0(argv[0]);

    int const status = OstraGendWorkerThread();

    Ostra::OstraSecurityMLocal::DataFactory::finalize();
    Ostra::finiOstraFunctionalityAgent();
    Ostra::OstraMessage::setFactory(Ostra::OstraMsgFactorySP());
    Ostra::getMsgVocabulary().clear();
    GEND_LOG().put("Exiting");
    return status;
}
