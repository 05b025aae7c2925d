/*
 * Keeps one program-wide factory and makes mail senders with it, returning null while none is
 * installed.
 */
#include "document/documentservices.h"

namespace {
MailSenderFactory& Factory() {
    static MailSenderFactory factory;
    return factory;
}
}  // namespace

void SetMailSenderFactory(MailSenderFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<MailSender> CreateMailSender() {
    return Factory() ? Factory()() : nullptr;
}
