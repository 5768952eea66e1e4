/*
 * Holds the message layer's process-wide state in function-local statics made on first use: the
 * default protocol, the installed factory and the vocabulary. The setters replace the stored value
 * outright.
 */
#include "ostra/OstraMsgFactory.h"

namespace Ostra {

namespace {

std::type_index& defaultProtocolType() {
    static std::type_index protocol(typeid(void));
    return protocol;
}

OstraMsgFactorySP& currentFactory() {
    static OstraMsgFactorySP factory;
    return factory;
}

}  // namespace

void OstraMsgFactory::setDefaultProtocol(std::type_info const& protocol) {
    defaultProtocolType() = std::type_index(protocol);
}

std::type_index OstraMsgFactory::defaultProtocol() {
    return defaultProtocolType();
}

void OstraMessage::setFactory(OstraMsgFactorySP factory) {
    currentFactory() = std::move(factory);
}

OstraMsgFactorySP const& OstraMessage::factory() {
    return currentFactory();
}

OstraMsgVocabulary& getMsgVocabulary() {
    static OstraMsgVocabulary vocabulary;
    return vocabulary;
}

}  // namespace Ostra
