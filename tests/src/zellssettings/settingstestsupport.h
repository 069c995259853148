#pragma once

// Helpers of the settings tests: files written and read whole, and a
// sandbox that points the user's configuration folders at empty folders of
// its own, so that no settings file of the machine takes part.

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include <fstream>
#include <sstream>
#include <string>

namespace SettingsTest {

inline bool writeFile(const VString &path, const std::string &content)
{
    VDir().mkpath(VFileInfo(path).absolutePath());
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out.flush());
}

inline std::string readFile(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Temporary folders below the test's build folder (never below a shared
// folder such as /tmp, where a stray settings file could serve them), and
// the configuration locations redirected into one of them.
class Sandbox
{
public:
    Sandbox()
        : m_root(VString::fromUtf8(VYR_TEST_BUILD_DIR) + VString::fromUtf8("/settings-XXXXXX"))
    {
        if (!m_root.isValid())
            return;
        m_config = m_root.path() + VString::fromUtf8("/config");
        m_systemConfig = m_root.path() + VString::fromUtf8("/xdg");
        VDir().mkpath(m_config);
        VDir().mkpath(m_systemConfig);
        m_ok = vSetEnv("XDG_CONFIG_HOME", m_config) && vSetEnv("XDG_CONFIG_DIRS", m_systemConfig);
    }

    bool isValid() const { return m_ok; }
    // The folder for the test's own files.
    VString path(const char *relative = nullptr) const
    {
        return relative ? m_root.path() + "/" + VString::fromUtf8(relative) : m_root.path();
    }
    // The user's generic configuration folder.
    VString configPath() const { return m_config; }

private:
    VTemporaryDir m_root;
    VString m_config;
    VString m_systemConfig;
    bool m_ok = false;
};

} // namespace SettingsTest
