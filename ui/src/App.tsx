import { BackendProvider } from './backend/BackendProvider';
import { LoginDialogProvider } from './screens/shell/loginDialog';
import type { Views } from './screens/shell/MainArea';
import { Shell } from './screens/shell/Shell';
import { NavigationProvider } from './screens/shell/viewState';
import { UpdaterProvider } from './screens/update/UpdaterProvider';

// The screens of the library, program page and settings plug in here.
const views: Views = {
  program: () => null,
  all: () => null,
  settings: () => null,
};

/** Set up from the outside in: backend and auth, update state, login dialog, screen. */
export function App() {
  return (
    <BackendProvider>
      <UpdaterProvider>
        <LoginDialogProvider>
          <NavigationProvider>
            <Shell views={views} />
          </NavigationProvider>
        </LoginDialogProvider>
      </UpdaterProvider>
    </BackendProvider>
  );
}
