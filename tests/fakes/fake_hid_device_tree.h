#pragma once
// A device tree from tables: interface paths with their facts and instance ids, and the ids of
// the device nodes above each instance id.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_device_tree.h"

namespace tindrale::fakes {

class FakeHidDeviceTree final : public platform::HidDeviceTree {
public:
    struct Interface {
        std::optional<platform::HidInterfaceFacts> facts;  // none: cannot be opened
        std::string instance_id;
    };

    std::vector<std::string> paths;  // in enumeration order
    std::map<std::string, Interface> interfaces;
    // Nearest parent first; a none entry is a node whose id cannot be read. Ids without an entry
    // name no device node.
    std::map<std::string, std::vector<std::optional<std::string>>> parents;
    std::optional<platform::OsError> enumeration_error;

    // Paths queried, in order.
    std::vector<std::string> queried;

    void add(const std::string& path, std::optional<platform::HidInterfaceFacts> facts, std::string instance_id = {}) {
        paths.push_back(path);
        interfaces[path] = {std::move(facts), std::move(instance_id)};
    }

    Result<std::vector<std::string>, platform::OsError> interface_paths() override {
        if (enumeration_error) return err(*enumeration_error);
        return paths;
    }

    std::optional<platform::HidInterfaceFacts> query(const std::string& path) override {
        queried.push_back(path);
        const auto it = interfaces.find(path);
        return it == interfaces.end() ? std::nullopt : it->second.facts;
    }

    std::string instance_id(const std::string& path) override {
        const auto it = interfaces.find(path);
        return it == interfaces.end() ? std::string{} : it->second.instance_id;
    }

    std::vector<std::optional<std::string>> ancestor_ids(const std::string& instance_id,
                                                         std::size_t max_levels) override {
        const auto it = parents.find(instance_id);
        if (it == parents.end()) return {};
        auto ids = it->second;
        if (ids.size() > max_levels) ids.resize(max_levels);
        return ids;
    }
};

}  // namespace tindrale::fakes
