package standin;

import com.holdfast.engine.HoldfastPlayer;

// The activity the game would run in, as far as the login plug-in sees it.
public class StandInActivity {
    private final String packageName;

    public StandInActivity(String packageName) { this.packageName = packageName; }

    public String getPackageName() { return packageName; }

    // Sets the player's current activity, as the Android player does at start.
    public static void install(String packageName) {
        HoldfastPlayer.currentActivity = packageName == null ? null : new StandInActivity(packageName);
    }
}
