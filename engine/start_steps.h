#pragma once
// Steps of the engine start that another host's start (the service build) performs in the same order
// with the same effect; see engine_start.cpp for what each does.
#include "common/record.h"

namespace engine {

// The outside libraries post their notifications through the window system's queue.
void BindOutsideNotifications();
// Antispam list and antivirus options to the mail-transfer library, with the antivirus line or error.
void StartAntivirusStep();
// SMTP parameters and the four mail servers as the settings say (the mail-transfer library must run).
void StartMailTransferStep();
// The SOCKS server and the DNS proxy as the settings say, with the forbidden addresses.
void StartSocksAndNameServerStep(const common::Bytes& forbidden);
// The DHCP server and the streaming proxy as the settings say.
void StartDHCPAndStreamingStep();
// The web administration's callback to the web server.
void RegisterAdministrationCallback();
// The clients' shared memory with the state word and the office name, then the proxies' flag words.
void PublishToClientsStep();
// The ETRN request of the start, when the mail-transfer library runs and the settings ask for it.
void RequestRemoteMailAtStart();

}  // namespace engine
