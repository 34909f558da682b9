/*
 * Provides the server's class objects from the coclass list Coclasses(). Each coclass gets a
 * factory that, on every creation, finds the class by GUID in that list and then by name in a
 * table of constructors. CreateServerObject is that one path from class id to new object, for the
 * factories and for direct callers alike. RegisterClassObjects hands out the cookies that
 * RevokeClassObjects later needs.
 */
#include "adminserver/class_objects.h"

#include <functional>
#include <map>
#include <string>

#include "adminserver/root_object.h"
#include "compat/com/class_factory.h"

namespace admserver {
namespace {

template <class T>
com::Ptr<com::IDispatch> Make() {
    // One instantiation per class gives every table entry the same plain function signature.
    return com::Ptr<com::IDispatch>(com::MakeObject<T>().get());
}

// The classes by name. Those whose members are not built yet answer every member with E_NOTIMPL.
const std::map<std::string, std::function<com::Ptr<com::IDispatch>()>>& Creators() {
    // A function-local static, built once on first use under the language's guarded initialisation
    // and then shared by all callers.
    static const std::map<std::string, std::function<com::Ptr<com::IDispatch>()>> creators = {
        {"MailVyx", Make<TMailVyx>},
        {"MailVyxAdmin", Make<MailVyxAdminBase>},
        {"LocalUsers", Make<LocalUsersBase>},
        {"LocalUser", Make<LocalUserBase>},
        {"WWWServers", Make<WWWServersBase>},
        {"PostOffices", Make<PostOfficesBase>},
        {"LocalServerConnection", Make<LocalServerConnectionBase>},
        {"DialUpConnection", Make<DialUpConnectionBase>},
        {"X25Connection", Make<X25ConnectionBase>},
        {"TCPIPConnection", Make<TCPIPConnectionBase>},
        {"InternetConnection", Make<InternetConnectionBase>},
        {"FaxConnection", Make<FaxConnectionBase>},
        {"VoiceConnection", Make<VoiceConnectionBase>},
        {"ZModemConnection", Make<ZModemConnectionBase>},
        {"X400Connection", Make<X400ConnectionBase>},
        {"MHSConnection", Make<MHSConnectionBase>},
        {"RemoteUsersConnection", Make<RemoteUsersConnectionBase>},
        {"PostOffice", Make<PostOfficeBase>},
        {"PostOfficeRestrUserList", Make<PostOfficeRestrUserListBase>},
        {"MailRights", Make<MailRightsBase>},
        {"FaxNumbers", Make<FaxNumbersBase>},
        {"RetraOfficeList", Make<RetraOfficeListBase>},
        {"ExportListList", Make<ExportListListBase>},
        {"ExportList", Make<ExportListBase>},
        {"SendMessages", Make<SendMessagesBase>},
        {"HomeDirectories", Make<HomeDirectoriesBase>},
        {"VirtualDirectories", Make<VirtualDirectoriesBase>},
        {"AuthentifList", Make<AuthentifListBase>},
        {"AuthentifUserList", Make<AuthentifUserListBase>},
        {"NDSUsers", Make<NDSUsersBase>},
        {"NTUsers", Make<NTUsersBase>},
        {"AssocUsers", Make<AssocUsersBase>},
        {"PostBoxUsers", Make<PostBoxUsersBase>},
        {"PostBoxUser", Make<PostBoxUserBase>},
        {"NWUsers", Make<NWUsersBase>},
        {"OfficeUserList", Make<OfficeUserListBase>},
        {"PostBoxRights", Make<PostBoxRightsBase>},
    };
    return creators;
}

}  // namespace

com::Ptr<com::IDispatch> CreateServerObject(const com::Guid& clsid) {
    for (const CoclassInfo& c : Coclasses()) {
        // Coclasses() is searched in order, and the first entry with this GUID decides.
        if (*c.clsid != clsid) continue;
        auto it = Creators().find(c.name);
        // A coclass whose name has no constructor gives no object, just as an unknown GUID does
        // below.
        return it == Creators().end() ? nullptr : it->second();
    }
    return nullptr;
}

std::vector<uint32_t> RegisterClassObjects(bool suspended) {
    std::vector<uint32_t> cookies;
    for (const CoclassInfo& c : Coclasses()) {
        com::Guid clsid = *c.clsid;
        // The GUID is captured by value, so each factory keeps its own id after the loop moves on.
        auto factory = com::MakeObject<com::FunctionFactory>(
            clsid, [clsid] { return CreateServerObject(clsid); }, com::Instancing::kMulti,
            com::ThreadingModel::kFree);
        // One cookie per class, in the order of Coclasses().
        cookies.push_back(com::classes::Register(clsid, factory, suspended));
    }
    return cookies;
}

void RevokeClassObjects(const std::vector<uint32_t>& cookies) {
    for (uint32_t c : cookies) com::classes::Revoke(c);
}

}  // namespace admserver
