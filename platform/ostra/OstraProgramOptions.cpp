#include "ostra/OstraProgramOptions.h"

#include "ostra/OstraGenDirectorPrototype.h"

#include <sstream>

namespace po = boost::program_options;

namespace Ostra {

int OstraProgramOptions::read(OstraOptionsFileSerializer const& serializer) {
    std::string text;
    int const result = serializer.load(text);
    if (result != 0) return result;
    m_path = serializer.path();
    m_text.swap(text);
    return 0;
}

po::parsed_options OstraProgramOptions::options(po::options_description& description,
                                                po::positional_options_description const* positional) {
    if (positional != nullptr) throw po::error("an options file has no positional options");
    addFrameworkOptions(description);
    std::istringstream stream(m_text);
    return po::parse_config_file(stream, description, false);
}

void OstraProgramOptions::addFrameworkOptions(po::options_description& description) {
    OstraGenDirectorSettings& director = OstraGenDirectorPrototype::settings();
    po::options_description framework("Framework options");
    framework.add_options()                                                    //
        ("instance.base", po::value<std::string>(&m_instanceBase),             //
         "instance base folder (default: the options file's folder)")          //
        ("log.file", po::value<std::string>(&m_logFile),                       //
         "log file, relative to the instance base (default: standard error)")  //
        ("gend.init-result", po::value<int>(&director.initResult)->default_value(0),
         "result of the director's initialisation")  //
        ("gend.init-delay-ms", po::value<int>(&director.initDelayMs)->default_value(0),
         "pause before the director's initialisation returns, in milliseconds");
    description.add(framework);
}

}  // namespace Ostra
