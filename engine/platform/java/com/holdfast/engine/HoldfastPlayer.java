package com.holdfast.engine;

// The engine's side of the Java bridge. Plug-ins reach the game only through SendMessage: it
// queues a message for the named scene object, which the game delivers on its main thread at
// the start of the next frame, so it may be called from any Java thread.
public final class HoldfastPlayer {
    // The activity the game runs in; set by the Android player before the game starts.
    public static Object currentActivity;

    private HoldfastPlayer() {}

    public static native void SendMessage(String gameObject, String method, String message);
}
