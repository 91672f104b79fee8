"""The environment the cartrun carts run in: no XDG folders or display of
the caller, HOME a scratch folder, SDL's dummy drivers unless named."""
import os


def clean_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DISPLAY"}
    env["HOME"] = home
    env.setdefault("SDL_VIDEODRIVER", "dummy")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    return env
