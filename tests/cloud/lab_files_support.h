#pragma once

#include <QFile>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/records/veterinary_diagnostics.h"

namespace labfiles {

inline void signIn(Device &device, const QString &email) {
    const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
    ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
}

// A run the store scheduled itself (after files went up) is let finish first, so this one runs.
inline std::optional<QString> sync(Device &device) {
    device.waitIdle();
    return runTask(device->syncCloud());
}

// A new customer "cust-1" with the pet "pet-1", in the store: a clinical record is kept only under a pet.
inline std::shared_ptr<Customer> customerWithAPet(Device &device) {
    const auto owner = addCustomer(*device, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-1");
    pet.name = QStringLiteral("Pamuk");
    pet.profileType = QStringLiteral("pet");
    owner->linkedProfiles.push_back(pet);
    return owner;
}

// A lab result "vet-lab-1" under the pet of `customerWithAPet`, not yet in the store.
inline std::shared_ptr<VeterinaryLabResult> labResultOfAPet(Device &device) {
    const auto owner = customerWithAPet(device);
    auto result = std::make_shared<VeterinaryLabResult>();
    result->id = QStringLiteral("vet-lab-1");
    result->branchId = QStringLiteral("branch-main");
    result->customerId = owner->id;
    result->petProfileId = owner->linkedProfiles.front().id;
    result->createdAt = result->updatedAt = LocalDateTime::now();
    return result;
}

// A file of the content in the device's folder; answers its path.
inline QString writeFile(const Device &device, const QString &name, const QByteArray &content) {
    const QString path = device.dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << path.toStdString();
    file.write(content);
    return path;
}

}  // namespace labfiles
