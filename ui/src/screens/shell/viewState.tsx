import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export type ViewState =
  { kind: 'detail'; slug: string } | { kind: 'all' } | { kind: 'activity' } | { kind: 'settings' };

export const firstView: ViewState = { kind: 'detail', slug: 'keyjam' };

interface Navigation {
  view: ViewState;
  showProgram(slug: string): void;
  showAll(): void;
  showActivity(): void;
  showSettings(): void;
}

const NavigationContext = createContext<Navigation | null>(null);

export function NavigationProvider({ children }: { children: ReactNode }) {
  const [view, setView] = useState<ViewState>(firstView);
  const navigation = useMemo<Navigation>(
    () => ({
      view,
      showProgram: (slug) => setView({ kind: 'detail', slug }),
      showAll: () => setView({ kind: 'all' }),
      showActivity: () => setView({ kind: 'activity' }),
      showSettings: () => setView({ kind: 'settings' }),
    }),
    [view],
  );
  return <NavigationContext.Provider value={navigation}>{children}</NavigationContext.Provider>;
}

export function useNavigation(): Navigation {
  const navigation = useContext(NavigationContext);
  if (!navigation) throw new Error('useNavigation outside NavigationProvider');
  return navigation;
}
