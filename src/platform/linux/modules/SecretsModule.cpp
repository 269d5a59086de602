// The module of the Secret Service backend: libsecret and its libraries load with it.
#include "platform/linux/LibsecretSecretStore.h"
#include "platform/linux/modules/ModuleEntryPoints.h"

extern "C" __attribute__((visibility("default"))) tavro::SecretStore *tavro_new_secret_store()
{
    return new tavro::LibsecretSecretStore();
}

static_assert(std::is_same_v<decltype(tavro_new_secret_store), tavro::modules::NewSecretStore>);
