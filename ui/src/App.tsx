import { BackendProvider } from './backend/BackendProvider';
import { CloudDelivery } from './cloud/CloudDelivery';
import { ActivityPage } from './screens/activity/ActivityPage';
import { AccountButton } from './screens/accounts/AccountButton';
import { LoginDialog } from './screens/accounts/LoginDialog';
import { StatusBanner } from './screens/banner/StatusBanner';
import { LibraryPage } from './screens/library/LibraryPage';
import { RailIcons } from './screens/library/RailIcons';
import { LinkNotice } from './screens/program/LinkNotice';
import { ProgramPage } from './screens/program/ProgramPage';
import { SettingsView } from './screens/settings/SettingsView';
import { LoginDialogProvider } from './screens/shell/loginDialogState';
import type { Views } from './screens/shell/MainArea';
import { Shell } from './screens/shell/Shell';
import { RegionBoundary } from './screens/shell/RegionBoundary';
import { NavigationProvider } from './screens/shell/viewState';
import { UpdaterProvider } from './update/UpdaterProvider';
import { TelemetryAuth } from './telemetry/TelemetryAuth';

// The screens of the library, program page and settings plug in here.
const views: Views = {
  program: (slug) => <ProgramPage slug={slug} />,
  all: () => (
    <RegionBoundary region="library">
      <LibraryPage />
    </RegionBoundary>
  ),
  activity: () => <ActivityPage />,
  settings: () => <SettingsView />,
};

/** Set up from the outside in: backend and auth, update state, login dialog, screen. */
export function App() {
  return (
    <BackendProvider>
      <TelemetryAuth />
      <CloudDelivery />
      <UpdaterProvider>
        <LoginDialogProvider>
          <NavigationProvider>
            <Shell
              views={views}
              account={<AccountButton />}
              loginDialog={<LoginDialog />}
              links={<LinkNotice />}
              banner={
                <RegionBoundary region="banner" hideOnFailure>
                  <StatusBanner />
                </RegionBoundary>
              }
              railIcons={
                <RegionBoundary region="rail">
                  <RailIcons />
                </RegionBoundary>
              }
            />
          </NavigationProvider>
        </LoginDialogProvider>
      </UpdaterProvider>
    </BackendProvider>
  );
}
