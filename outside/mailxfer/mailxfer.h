#pragma once
// The mail-transfer library: the SMTP engine with its servers, queues, POP3 collections, dial-up,
// counters, tray icon and the clients' shared memory. One header for the engine; the modules' own
// headers say what each promises and what is simulated.
#include "outside/mailxfer/admin.h"
#include "outside/mailxfer/counters.h"
#include "outside/mailxfer/dialup.h"
#include "outside/mailxfer/log_files.h"
#include "outside/mailxfer/net_util.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/queues.h"
#include "outside/mailxfer/servers.h"
#include "outside/mailxfer/stand_in.h"
#include "outside/mailxfer/state.h"
#include "outside/mailxfer/tray_clients.h"
