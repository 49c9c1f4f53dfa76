# The demo starts the standard scene loop.
rgss_main { SceneManager.run }
