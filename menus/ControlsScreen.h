#pragma once
// The controls screen: each listed action shows its primary key and gamepad button; choosing
// one waits for the next key or button and binds it, refusing one that another listed action
// already uses. Changes take effect at once and are written to the player's bindings file
// (input.json beside the settings database), entry by entry, so the rest of the file stays.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/input/Input.h"

namespace hf {

class Text;

class ControlsScreen : public Component {
public:
    static ControlsScreen* instance();
    std::vector<std::string> actions;
    std::vector<Ref<Text>> KeyTexts;
    std::vector<Ref<Text>> PadTexts;
    Ref<Text> StatusText;
    float listenSeconds = 6.0f;  // real time before a capture gives up

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void ListenKey(int index);
    void ListenPad(int index);
    bool listening() const { return _listenIndex >= 0; }
    // Binds directly (the capture ends here); false with the reason in the status text.
    bool BindKey(int index, KeyCode key);
    bool BindPad(int index, GamepadButton button);
    void Refresh();

    // The player's file (default: input.json in the settings store's folder).
    static std::filesystem::path BindingsFile();
    static void SetBindingsFile(std::filesystem::path file);

private:
    void Listen(int index, bool pad);
    void StopListening();
    void Status(const std::string& s);
    // Writes one entry's keys or buttons into the player's file; false (status set) when not.
    bool WriteEntry(const std::string& action, const char* field, const std::vector<std::string>& names);
    int _listenIndex = -1;
    bool _listenPad = false;
    int _listenFrame = 0;
    float _listenUntil = 0;
    static inline std::filesystem::path _file;
};

void RegisterControlsScreen();

}  // namespace hf
