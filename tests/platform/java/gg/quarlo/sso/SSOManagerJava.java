package gg.quarlo.sso;

import com.holdfast.engine.HoldfastPlayer;
import java.util.ArrayList;
import java.util.List;

// A stand-in for the platform's Android login plug-in, for desktop tests of the bridge: it
// offers the methods the game calls, records every call with its arguments, and answers
// through the engine's SendMessage the way the plug-in does, from a thread of its own.
public class SSOManagerJava {
    private static SSOManagerJava instance;
    private static final List<String> calls = new ArrayList<>();

    // What the stand-in answers with; the tests set these.
    public static String storedState = "";
    public static String token = "";
    public static String profile = "";
    public static boolean valid = true;
    public static boolean configurationChanged = false;
    public static String config = null;
    // Held answers wait until the test releases them, after the calls have returned.
    public static boolean holdAnswers = false;
    private static final List<Runnable> held = new ArrayList<>();

    public SSOManagerJava() {}

    public static synchronized SSOManagerJava getInstance(Object activity) {
        record("getInstance", activity == null ? null : activity.getClass().getSimpleName());
        if (instance == null) instance = new SSOManagerJava();
        return instance;
    }

    public void setConfigValues(String json) { config = json; record("setConfigValues", json); }
    public void init(Object activity) { record("init", activity == null ? null : activity.getClass().getSimpleName()); }
    public boolean isValid() { record("isValid"); return valid; }
    public boolean hasConfigurationChanged() { record("hasConfigurationChanged"); return configurationChanged; }
    public void discardOldState() { record("discardOldState"); }

    public void initAppAuth(String name, String cb, String fb) { record("initAppAuth", name, cb, fb); answer(name, cb, storedState); }
    public void login(String name, String cb, String fb) {
        record("login", name, cb, fb);
        answer(name, cb, "{\"token\":\"" + token + "\",\"refreshToken\":\"refresh-1\"}");
    }
    public void getToken(String name, String cb) { record("getToken", name, cb); answer(name, cb, token); }
    public void getUserProfile(String name, String cb, String fb) { record("getUserProfile", name, cb, fb); answer(name, cb, profile); }
    public void refreshAccessToken(String name, String cb, String fb) {
        record("refreshAccessToken", name, cb, fb);
        answer(name, cb, "{\"token\":\"" + token + "\",\"refreshToken\":\"refresh-2\"}");
    }
    public void endUserSession(String name, String cb, String fb) { record("endUserSession", name, cb, fb); answer(name, cb, "logged out"); }
    public void openWebURL(String url) { record("openWebURL", url); }

    // Calls that fail the way a broken plug-in would.
    public void explode(String why) { throw new IllegalStateException(why); }

    public static synchronized String calls() { return String.join("\n", calls); }
    public static synchronized void reset() {
        calls.clear();
        instance = null;
        storedState = "";
        token = "";
        profile = "";
        valid = true;
        configurationChanged = false;
        config = null;
        holdAnswers = false;
        held.clear();
    }
    public static void setHoldAnswers(boolean v) { holdAnswers = v; }
    // How Java sees a text: its characters (code points) and its UTF-16 units.
    public static String shape(String s) { return s.codePointCount(0, s.length()) + "/" + s.length(); }
    // Sends every held answer, each from a thread of its own, all at once; returns at once.
    public static synchronized int releaseAnswers() {
        List<Thread> threads = new ArrayList<>();
        for (Runnable r : held) threads.add(new Thread(r));
        held.clear();
        for (Thread t : threads) t.start();
        return threads.size();
    }
    public static void setStoredState(String s) { storedState = s; }
    public static void setToken(String s) { token = s; }
    public static void setProfile(String s) { profile = s; }
    public static void setValid(boolean v) { valid = v; }
    public static void setConfigurationChanged(boolean v) { configurationChanged = v; }

    private static synchronized void record(String method, String... args) {
        List<String> shown = new ArrayList<>();
        for (String a : args) shown.add(a == null ? "null" : a);
        calls.add(method + "(" + String.join(",", shown) + ")");
    }

    // The plug-in answers later, on its own thread; no callback name, no answer.
    private static void answer(String name, String method, String text) {
        if (method == null) return;
        if (holdAnswers) {
            synchronized (SSOManagerJava.class) { held.add(() -> HoldfastPlayer.SendMessage(name, method, text)); }
            return;
        }
        Thread t = new Thread(() -> HoldfastPlayer.SendMessage(name, method, text));
        t.start();
        try { t.join(); } catch (InterruptedException e) { Thread.currentThread().interrupt(); }
    }
}
